/*
 * Decodes one page call and either refuses it on the calling thread or hands it to the task pool.
 * The checks run in a fixed order: size, JSON shape, frame key, permission, table lookup, argument
 * type, and the first one that fails ends the call. A call that passes becomes a task holding its
 * own arguments and completion, posted to the lane the command table gives for that name. The
 * worker turns the result or the exception into JSON text before completing.
 */
#include "bridge/dispatcher.h"

namespace kavel::host {

bool WindowPermissions::allowed(const std::string& window, const std::string& command) const {
  // A label in all_ passes for every name, even one that no command has; dispatch then refuses
  // that name at the table lookup.
  if (all_.count(window)) return true;
  auto it = some_.find(window);
  return it != some_.end() && it->second.count(command) != 0;
}

std::size_t WindowPermissions::maxMessageBytes(const std::string& window) const {
  auto it = limits_.find(window);
  return it == limits_.end() ? 0 : it->second;
}

WindowPermissions WindowPermissions::hostDefaults() {
  WindowPermissions p;
  p.allowAll("main");
  p.allow("cas-login",
          {"cas_webview_log", "cas_form_captured", "cas_replay_failed", "cas_replay_begin",
           "cas_ticket_captured", "cas_session_captured", "show_cas_webview"});
  p.limitMessageSize("cas-login", kCasMessageLimit);
  return p;
}

std::string toJsonText(const Json& value) {
  // -1 keeps the text on one line and false leaves non-ASCII characters unescaped. The replace
  // handler writes U+FFFD for bad bytes where the default handler would throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void Dispatcher::dispatch(const std::string& window, const std::string& message, Completion done,
                          const std::string* frameKey) const {
  // Captures by reference, so it may only be used before `done` is moved into the task below.
  auto reject = [&](const Error& e) { done(false, toJsonText(e.toJson())); };
  // Measured on the raw text, so an oversized call is never parsed. For "cas-login" the limit is 8
  // << 20 = 8388608 bytes: a call of exactly that size passes, one byte more is refused.
  if (std::size_t limit = permissions_.maxMessageBytes(window); limit && message.size() > limit)
    return reject(Error("CommandError", "command call too large from window " + window));
  Json call;
  try {
    call = Json::parse(message);
  } catch (const std::exception&) {
    return reject(Error("CommandError", "malformed command call: not JSON"));
  }
  if (!call.is_object() || !call.contains("command") || !call["command"].is_string())
    return reject(Error("CommandError", "malformed command call: no command name"));
  // A missing key and a key that is not a string are refused just like a wrong one.
  if (frameKey && (!call.contains("key") || call["key"] != *frameKey))
    return reject(Error("PermissionError", "calls are only accepted from the window's own page"));
  const std::string name = call["command"].get<std::string>();
  Json args = call.contains("args") ? call["args"] : Json::object();
  if (args.is_null()) args = Json::object();

  // Checked before the lookup, so a restricted window gets the same error for a forbidden command
  // and for one that does not exist.
  if (!permissions_.allowed(window, name))
    return reject(
        Error("PermissionError", "command " + name + " is not allowed from window " + window));
  const CommandFn* fn = table_.find(name);
  if (!fn) return reject(Error("CommandError", "unknown command " + name));
  if (!args.is_object())
    return reject(Error("CommandError", "arguments of command " + name + " must be an object"));

  // The task outlives this call, so it owns its arguments, completion and name. `fn` is a bare
  // pointer: what it points to has to stay valid until the task has run.
  auto task = [fn, args = std::move(args), done = std::move(done), name] {
    bool ok = false;
    std::string text;
    try {
      text = toJsonText((*fn)(args));
      // Set only once the result is also serialized; each catch below leaves it false.
      ok = true;
    } catch (const Error& e) {
      text = toJsonText(e.toJson());
    } catch (const std::exception& e) {
      text = toJsonText(Error("CommandError", "command " + name + " failed: " + e.what()).toJson());
    } catch (...) {
      text = toJsonText(Error("CommandError", "command " + name + " failed").toJson());
    }
    done(ok, std::move(text));
  };
  pool_.post(std::move(task), table_.lane(name));
}

}  // namespace kavel::host
