// kavel-web: the companion web service of the browser build. Serves the front end and the
// companion endpoints on 127.0.0.1 (by default) and prints the address to open.
#include <csignal>
#include <iostream>
#include <string>
#include <thread>

#include "common/error.h"
#include "web_server.h"

namespace {

constexpr const char* kUsage =
    "usage: kavel-web [--host 127.0.0.1] [--port 8080] [--assets frontend/dist]\n";

}  // namespace

int main(int argc, char** argv) {
  kavel::web::WebOptions options;
  options.port = 8080;
  options.assetsDir = "frontend/dist";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--host" && hasValue) {
      options.host = argv[++i];
    } else if (arg == "--port" && hasValue) {
      try {
        options.port = std::stoi(argv[++i]);
      } catch (const std::exception&) {
        std::cerr << "kavel-web: --port takes a whole number\n" << kUsage;
        return 2;
      }
    } else if (arg == "--assets" && hasValue) {
      options.assetsDir = argv[++i];
    } else {
      std::cerr << (arg == "--help" ? "" : "kavel-web: unknown option " + arg + "\n") << kUsage;
      return arg == "--help" ? 0 : 2;
    }
  }
  try {
    static kavel::web::WebServer server(options);
    const int port = server.bind();
    std::cout << "Kavel web : ouvrez http://" << options.host << ":" << port << "/" << std::endl;
    // Interrupt or termination stops serving and closes the Pronote sessions (graceful shutdown);
    // the signals are taken by a thread of their own, where stopping is safe.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
      int received = 0;
      sigwait(&signals, &received);
      server.stop();
    }).detach();
    server.listen();
  } catch (const kavel::Error& e) {
    std::cerr << "kavel-web: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
