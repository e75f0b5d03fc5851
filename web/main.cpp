// kavel-web: the companion web service of the browser build. Serves the front end and the
// companion endpoints on 127.0.0.1 (by default) and prints the address to open.
#include <csignal>
#include <iostream>
#include <string>
#include <thread>

#include "common/diagnostics.h"
#include "common/error.h"
#include "web_server.h"

namespace {

constexpr const char* kUsage =
    "usage: kavel-web [--host 127.0.0.1] [--port 8080]\n"
    "                 [--labels kavel-web-labels.sqlite] [--idle-minutes 30] [--verbose]\n";

int wholeNumber(const char* text, const char* option) {
  try {
    size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used == std::string(text).size() && value >= 0) return value;
  } catch (const std::exception&) {
  }
  throw kavel::Error("UsageError", std::string(option) + " takes a whole number");
}

}  // namespace

int main(int argc, char** argv) {
  kavel::web::WebOptions options;
  options.port = 8080;
  options.assets = &kavel::page::embeddedAssets();
  options.labelsFile = "kavel-web-labels.sqlite";
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      const bool hasValue = i + 1 < argc;
      if (arg == "--host" && hasValue) {
        options.host = argv[++i];
      } else if (arg == "--port" && hasValue) {
        options.port = wholeNumber(argv[++i], "--port");
      } else if (arg == "--labels" && hasValue) {
        options.labelsFile = argv[++i];
      } else if (arg == "--idle-minutes" && hasValue) {
        options.limits.idle = std::chrono::minutes(wholeNumber(argv[++i], "--idle-minutes"));
      } else if (arg == "--verbose") {
        // The core's tagged diagnostic lines, which never carry a secret.
        kavel::setDiagnosticSink([](std::string_view line) { std::cerr << line << '\n'; });
      } else if (arg == "--help") {
        std::cout << kUsage;
        return 0;
      } else {
        std::cerr << "kavel-web: unknown option " << arg << "\n" << kUsage;
        return 2;
      }
    }
  } catch (const kavel::Error& e) {
    std::cerr << "kavel-web: " << e.what() << "\n" << kUsage;
    return 2;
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
    server.stop();
  } catch (const kavel::Error& e) {
    std::cerr << "kavel-web: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
