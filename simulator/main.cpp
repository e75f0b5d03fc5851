// kavel-pronote-sim: the simulated Pronote server of "Collège Simulé des Tilleuls".
// Listens on 127.0.0.1 only; with --port 0 it picks a free port. The first line on stdout is
// "listening 127.0.0.1:PORT" so that tests and scripts can start it as a subprocess.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/config.h"
#include "common/error.h"
#include "sim/server.h"

namespace {

const char* kUsage =
    "usage: kavel-pronote-sim [--port N] [--delay-ms N] [--hang-path PATH]... "
    "[--session-timeout SECONDS]\n"
    "                         [--builtin-key PEMFILE] [--school JSONFILE] [--verbose]\n"
    "  --port N             port on 127.0.0.1 (0: any free port; default 4300)\n"
    "  --delay-ms N         added delay before every answer\n"
    "  --hang-path PATH     requests to PATH are accepted but never answered\n"
    "  --session-timeout S  idle sessions expire after S seconds (default 900, 0: never)\n"
    "  --builtin-key FILE   private key of the configured built-in RSA key (default: test key)\n"
    "  --school FILE        school data instead of the compiled-in one\n"
    "  --verbose            one line per request on stderr (method, path, status)\n"
    "Scenarios are chosen per start page, e.g. "
    "/sim;band=old;skip=enc,comp/pronote/professeur.html\n"
    "or /pronote/professeur.html?band=old&fail=expired@Identification (see simulator/README.md).\n";

// Returns false, leaving `out` untouched, when the file cannot be opened. An empty file counts as
// read and gives an empty string.
bool readFile(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  return true;
}

// Accepts decimal numbers from 0 to 10000000 and otherwise exits with status 2. strtol stops at
// the first character it cannot use, so "80x" is refused through `*end` and "" through `!*text`.
// The upper limit also keeps the cast to int in range and catches overflow, where strtol returns
// LONG_MAX.
int toInt(const char* text, const char* option) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < 0 || v > 10000000) {
    std::fprintf(stderr, "kavel-pronote-sim: %s expects a non-negative number\n%s", option, kUsage);
    std::exit(2);
  }
  return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
  kavel::sim::ServerOptions options;
  options.port = 4300;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves the loop's own index, so call it exactly once per option that takes a value. For
    // "--port 0" at i = 1 it returns argv[2] and leaves i at 2, and the loop goes on at 3. The
    // next argument is taken even if it looks like an option.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kavel-pronote-sim: %s needs a value\n%s", a.c_str(), kUsage);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--port") {
      options.port = toInt(value(), "--port");
    } else if (a == "--delay-ms") {
      options.delayMs = toInt(value(), "--delay-ms");
    } else if (a == "--hang-path") {
      // Repeating this option adds another path; for the other options that take a value, the last
      // one given wins.
      options.hangPaths.emplace_back(value());
    } else if (a == "--session-timeout") {
      options.sessionTimeoutSeconds = toInt(value(), "--session-timeout");
    } else if (a == "--builtin-key") {
      std::string path = value();
      // An unreadable file ends with status 1, unlike the status 2 used for a wrong command line.
      if (!readFile(path, options.builtInKeyPem)) {
        std::fprintf(stderr, "kavel-pronote-sim: cannot read %s\n", path.c_str());
        return 1;
      }
    } else if (a == "--school") {
      std::string path = value();
      if (!readFile(path, options.schoolJson)) {
        std::fprintf(stderr, "kavel-pronote-sim: cannot read %s\n", path.c_str());
        return 1;
      }
    } else if (a == "--verbose") {
      options.verbose = true;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "kavel-pronote-sim: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }

  // Loaded after the arguments are parsed, so --help and usage errors work without a
  // configuration. An empty demoPassword only causes a warning and the server still starts.
  try {
    const kavel::DeploymentConfig config = kavel::loadDeploymentConfig();
    options.demoPassword = config.demoPassword;
    options.builtInModulusHex = config.pronoteRsaModulus;
    if (options.demoPassword.empty())
      std::fprintf(stderr,
                   "[sim] demoPassword is not configured: the demonstration account "
                   "is disabled\n");
  } catch (const kavel::Error& e) {
    std::fprintf(stderr, "kavel-pronote-sim: %s\n", e.what());
    return 1;
  }

  // Signals are taken by this thread only (sigwait), so the server threads never see them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Must come before server.start(): new threads inherit the mask of the thread that creates them,
  // and sigwait needs the signals blocked beforehand.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    kavel::sim::SimServer server(options);
    int port = server.start();
    // Prints the port returned by start(), not the requested one, which would be 0 when any free
    // port was asked for.
    std::printf("listening 127.0.0.1:%d\n", port);
    // Output to a pipe is normally block-buffered. Without this flush a parent process could wait
    // forever for the line, since this thread now sleeps in sigwait.
    std::fflush(stdout);
    int sig = 0;
    sigwait(&signals, &sig);
    server.stop();
  } catch (const kavel::Error& e) {
    std::fprintf(stderr, "kavel-pronote-sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
