#pragma once
// Native commands as the page (through the desktop host's bridge) and kavel-cli see them:
// an exact, case-sensitive name, named camelCase arguments in one JSON object, and a JSON
// result. A command fails by throwing kavel::Error; the bridge turns that into a rejection
// carrying {name, message, ...extra}.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"

namespace kavel {

using CommandFn = std::function<Json(const Json& args)>;

class CommandTable {
 public:
  void add(const std::string& name, CommandFn fn) { commands_[name] = std::move(fn); }
  const CommandFn* find(const std::string& name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
  }
  bool has(const std::string& name) const { return commands_.count(name) != 0; }

 private:
  std::map<std::string, CommandFn> commands_;
};

// Argument readers used by command implementations: a missing or mistyped argument throws
// Error{"CommandError", "argument 'x' ..."} before the command does anything.
std::string requireString(const Json& args, const char* name);
std::optional<std::string> optionalString(const Json& args, const char* name);
bool optionalBool(const Json& args, const char* name, bool fallback);
std::optional<long long> optionalInteger(const Json& args, const char* name);
long long requireInteger(const Json& args, const char* name);

}  // namespace kavel
