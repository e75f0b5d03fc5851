#pragma once
// The page side of the command bridge, injected at document start in the top frame of every
// host window: window.__KAVEL__ = { invoke(command, args) -> Promise,
// listen(event, handler) -> Promise<unlisten> }. Calls travel as JSON text through the
// "kavel" script message handler; rejections carry the JSON error {name, message, ...extra},
// turned back into an Error with those members. The host pushes events through __emit, and
// only into the main window.
//
// Every call carries the window's key (kBridgeKeyPlaceholder, replaced per window): the message
// handler is reachable from any frame of the page, and the host hears only the script that
// holds the key. The key never sits in an object the page could reach (its toJSON, getters).
namespace kavel::host {

inline constexpr const char* kBridgeKeyPlaceholder = "__KAVEL_BRIDGE_KEY__";

inline constexpr const char* kBridgeScript = R"js((function () {
  "use strict";
  if (window.__KAVEL__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.kavel;
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var stringify = JSON.stringify;
  var KEY = "__KAVEL_BRIDGE_KEY__";
  var listeners = new Map();
  var nextId = 1;

  function toError(reason) {
    var text = reason && typeof reason === "object" && "message" in reason ? reason.message : reason;
    var parsed = null;
    try { parsed = JSON.parse(text); } catch (e) { parsed = null; }
    if (!parsed || typeof parsed !== "object" || typeof parsed.message !== "string") {
      return new Error(String(text));
    }
    var error = new Error(parsed.message);
    error.name = typeof parsed.name === "string" ? parsed.name : "Error";
    Object.keys(parsed).forEach(function (key) {
      if (key !== "name" && key !== "message" && key !== "stack") error[key] = parsed[key];
    });
    return error;
  }

  function invoke(command, args) {
    var message;
    try {
      message = '{"command":' + stringify(String(command)) + ',"key":"' + KEY + '","args":' +
        stringify(args === undefined ? {} : args) + "}";
    } catch (e) {
      var error = new Error("arguments of command " + command + " cannot be sent: " + e.message);
      error.name = "CommandError";
      return Promise.reject(error);
    }
    return post(message).then(
      function (text) { return typeof text === "string" && text !== "" ? JSON.parse(text) : null; },
      function (reason) { throw toError(reason); });
  }

  function listen(event, handler) {
    if (typeof handler !== "function") return Promise.reject(new TypeError("handler must be a function"));
    var name = String(event);
    var id = nextId++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, handler);
    return Promise.resolve(function unlisten() {
      var set = listeners.get(name);
      if (set) set.delete(id);
    });
  }

  function emit(event, payloadText) {
    var set = listeners.get(String(event));
    if (!set) return;
    var payload = null;
    try { payload = JSON.parse(payloadText); } catch (e) { payload = null; }
    Array.from(set.values()).forEach(function (handler) {
      try { handler(payload); } catch (e) { console.error(e); }
    });
  }

  Object.defineProperty(window, "__KAVEL__", {
    value: Object.freeze({ invoke: invoke, listen: listen, __emit: emit }),
    writable: false, enumerable: false, configurable: false
  });
})();)js";

}  // namespace kavel::host
