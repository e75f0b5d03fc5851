#include "cli_commands.h"

#include <set>

namespace kavel::cli {

namespace {
const std::set<std::string> kCommands = {"login"};
}

void validateCommand(const Options& o) {
  if (!kCommands.count(o.command)) throw UsageError{"unknown command " + o.command};
  if (o.command == "login" && !o.commandOptions.empty()) throw UsageError{"login takes no options"};
}

Json printableOutcome(const session::LoginOutcome& outcome) {
  Json j = outcome.toJson();
  if (j.contains("refreshInfo")) {
    auto& r = j["refreshInfo"];
    const std::string token = r.value("token", "");
    r["token"] = Json{{"present", !token.empty()}, {"length", token.size()}};
  }
  return j;
}

std::string runCommand(const Options& o, const session::LoginOutcome& outcome,
                       session::SessionManager&) {
  if (o.command == "login") return printableOutcome(outcome).dump(2);
  throw UsageError{"unknown command " + o.command};
}

}  // namespace kavel::cli
