#pragma once
// The companion endpoints, grouped by what they do; each group registers its routes on the
// server with the shared pieces of kavel-web.
#include <functional>
#include <memory>
#include <string>

#include "attempt_limiter.h"
#include "common/json.h"
#include "label_store.h"
#include "web_sessions.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace kavel::web {

struct RouteContext {
  WebSessions& sessions;
  AttemptLimiter& limiter;
  LabelStore& labels;
};

// One request on a signed-in account: runs the core's native commands on its Pronote session.
struct Caller {
  std::shared_ptr<WebAccount> account;
  std::shared_ptr<CoreSession> core;
  // The native command `name` with `args` (the desktop's command table); throws kavel::Error.
  Json run(const std::string& name, const Json& args = Json::object()) const;
};

using AuthedHandler =
    std::function<void(const Caller&, const httplib::Request&, httplib::Response&)>;
using RouteHandler = std::function<void(const httplib::Request&, httplib::Response&)>;

// Wraps `handler` with the bearer rules: 401 "Session expirée" for a missing, unknown or expired
// token; a Pronote session found expired is renewed once with the reconnection token the server
// keeps (the request is replayed and the new bearer token sent in "X-Refreshed-Token"), else
// the token is forgotten and the reply is 401. Failures of the core are answered with their
// status and French text.
RouteHandler authed(WebSessions& sessions, AuthedHandler handler);

void registerAuthRoutes(httplib::Server& server, RouteContext& context);
void registerDataRoutes(httplib::Server& server, RouteContext& context);
void registerFileRoutes(httplib::Server& server, RouteContext& context);
void registerLabelRoutes(httplib::Server& server, RouteContext& context);
void registerUnavailableRoutes(httplib::Server& server, RouteContext& context);

}  // namespace kavel::web
