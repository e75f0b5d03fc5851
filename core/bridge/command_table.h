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

// Where a command runs. Network commands can wait on a server (within the HTTP limits), so they
// get workers of their own: a school that stops answering never holds up the quick local
// commands (store, keyring, windows), and those never take a network worker.
enum class CommandLane { Local, Network };

class CommandTable {
 public:
  void add(const std::string& name, CommandFn fn, CommandLane lane = CommandLane::Local) {
    commands_[name] = Entry{std::move(fn), lane};
  }
  const CommandFn* find(const std::string& name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second.fn;
  }
  bool has(const std::string& name) const { return commands_.count(name) != 0; }
  // The lane of a registered command (Local for an unknown name).
  CommandLane lane(const std::string& name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? CommandLane::Local : it->second.lane;
  }

 private:
  struct Entry {
    CommandFn fn;
    CommandLane lane;
  };
  std::map<std::string, Entry> commands_;
};

// Argument readers used by command implementations: a missing or mistyped argument throws
// Error{"CommandError", "argument 'x' ..."} before the command does anything.
std::string requireString(const Json& args, const char* name);
std::optional<std::string> optionalString(const Json& args, const char* name);
bool optionalBool(const Json& args, const char* name, bool fallback);
std::optional<long long> optionalInteger(const Json& args, const char* name);
long long requireInteger(const Json& args, const char* name);

}  // namespace kavel
