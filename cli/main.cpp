// kavel-cli: signs in to a Pronote server (password, token or captured ENT page), runs one
// command of the native core, prints its JSON on stdout and closes the session.
// Failure: exit 1 with {"name", "message"} on stderr; usage error: exit 2.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli_commands.h"
#include "common/error.h"
#include "common/utf8_text.h"
#include "options.h"
#include "pronote/crypto.h"
#include "session/native_auth.h"
#include "session/session_commands.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw kavel::Error("FileError", "Impossible de lire le fichier " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The login of the run, completing the security steps the way the login screen does.
kavel::session::LoginOutcome signIn(kavel::session::SessionManager& m,
                                    const kavel::cli::Options& o) {
  using kavel::Error;
  if (!o.url) throw kavel::cli::UsageError{"--url is required"};
  const std::optional<std::string> device = o.deviceUuid;
  try {
    if (o.entHtmlFile) {
      const std::string html = readFile(*o.entHtmlFile);
      return m.loginWithCAS(*o.url, html, device.value_or(kavel::pronote::randomUuidV4()),
                            device.has_value(), std::nullopt);
    }
    if (!o.username) throw kavel::cli::UsageError{"--username is required"};
    if (o.token) {
      if (!device) throw kavel::cli::UsageError{"--device-uuid is required with a token"};
      return m.reconnectToken(*o.url, *o.username, *o.token, *device, "cli");
    }
    if (!o.password) throw kavel::cli::UsageError{"--password (or KAVEL_PASSWORD) is required"};
    return m.loginCredentials(*o.url, *o.username, *o.password, device);
  } catch (const Error& e) {
    if (e.name() != kavel::session::kNativeSecurityErrorName) throw;
    const bool needsPin = e.extra().value("shouldEnterPIN", false);
    if (needsPin && !o.pin) throw;
    return m.completeSecurity(e.extra().at("pendingId").get<std::string>(),
                              needsPin ? o.pin : std::nullopt);
  }
}

// {"name", "message"} on stderr; whatever a server put in the text, this never throws.
void printError(const std::string& name, const std::string& message) {
  const kavel::Json j{{"name", kavel::printableText(name)},
                      {"message", kavel::printableText(message)}};
  std::cerr << j.dump(-1, ' ', false, kavel::Json::error_handler_t::replace) << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  kavel::cli::Options options;
  try {
    options = kavel::cli::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (options.configFile) setenv("KAVEL_CONFIG", options.configFile->c_str(), 1);
    kavel::cli::validateCommand(options);
  } catch (const kavel::cli::UsageError& e) {
    if (e.message.empty()) {  // --help
      std::cout << kavel::cli::kUsage;
      return 0;
    }
    std::cerr << "kavel-cli: " << e.message << "\n" << kavel::cli::kUsage;
    return 2;
  }

  kavel::session::SessionRegistry registry;
  kavel::session::SessionManager manager(registry, &kavel::session::makeSessionFetcher);
  int status = 0;
  try {
    auto outcome = signIn(manager, options);
    std::string out = kavel::cli::runCommand(options, outcome, manager);
    std::cout << out << std::endl;
  } catch (const kavel::cli::UsageError& e) {
    std::cerr << "kavel-cli: " << e.message << "\n" << kavel::cli::kUsage;
    status = 2;
  } catch (const kavel::Error& e) {
    printError(e.name(), e.what());
    status = 1;
  } catch (const std::exception& e) {
    printError("Error", e.what());
    status = 1;
  } catch (...) {
    printError("Error", "unexpected failure");
    status = 1;
  }
  manager.logout();
  return status;
}
