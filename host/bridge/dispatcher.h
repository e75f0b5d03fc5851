#pragma once
// The command bridge without the web view: decodes one call from a page, checks the calling
// window's permissions, runs the command on the task pool and reports the JSON result or the
// JSON error {name, message, ...extra}. The GTK side only carries texts to and from the page.
#include <functional>
#include <map>
#include <set>
#include <string>

#include "bridge/command_table.h"
#include "bridge/task_pool.h"

namespace kavel::host {

// Which commands each window label may call. A label with no entry may call nothing.
class WindowPermissions {
 public:
  void allowAll(const std::string& window) { all_.insert(window); }
  void allow(const std::string& window, std::set<std::string> commands) {
    some_[window] = std::move(commands);
  }
  bool allowed(const std::string& window, const std::string& command) const;
  // Largest call (JSON text) a window may send; 0 means no bound.
  void limitMessageSize(const std::string& window, std::size_t bytes) { limits_[window] = bytes; }
  std::size_t maxMessageBytes(const std::string& window) const;

  // The host's fixed policy: "main" may call every command; "cas-login" (remote ENT and
  // Pronote pages) only the commands its injected script uses, with calls of at most
  // kCasMessageLimit bytes (the captured Pronote page is the largest).
  static WindowPermissions hostDefaults();

 private:
  std::set<std::string> all_;
  std::map<std::string, std::set<std::string>> some_;
  std::map<std::string, std::size_t> limits_;
};

inline constexpr std::size_t kCasMessageLimit = 8u << 20;

class Dispatcher {
 public:
  // ok == true: `json` is the result; false: `json` is the error object as text.
  using Completion = std::function<void(bool ok, std::string json)>;

  Dispatcher(const CommandTable& table, WindowPermissions permissions, TaskPool& pool)
      : table_(table), permissions_(std::move(permissions)), pool_(pool) {}

  // `message` is the page's call as JSON text: {"command": name, "args": {...}, "key": text}.
  // `frameKey`, when given, is the secret the window's bridge was made with: only the script
  // that holds it (the bridge of the window's top frame) is heard, a sub-frame posting to the
  // message handler by itself is refused. Refusals and malformed calls complete at once on the
  // calling thread; accepted calls complete on a pool thread. `done` is called exactly once.
  void dispatch(const std::string& window, const std::string& message, Completion done,
                const std::string* frameKey = nullptr) const;

 private:
  const CommandTable& table_;
  WindowPermissions permissions_;
  TaskPool& pool_;
};

// JSON text of a value, invalid UTF-8 replaced rather than thrown.
std::string toJsonText(const Json& value);

}  // namespace kavel::host
