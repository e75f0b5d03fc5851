// The bearer rules shared by every authenticated endpoint.
#include <httplib.h>

#include "common/diagnostics.h"
#include "http_reply.h"
#include "routes.h"

namespace kavel::web {

Json Caller::run(const std::string& name, const Json& args) const {
  const CommandFn* fn = core->commands.find(name);
  if (!fn) throw Error("CommandError", "Commande inconnue : " + name);
  return (*fn)(args);
}

// The returned handler keeps `sessions` by reference, so the session store must outlive the server
// holding the route. Errors thrown by `handler` end here: a lost session may be renewed, the other
// kinds become a JSON error reply.
RouteHandler authed(WebSessions& sessions, AuthedHandler handler) {
  return [&sessions, handler = std::move(handler)](const httplib::Request& req,
                                                   httplib::Response& res) {
    const std::string token = bearerToken(req);
    auto found = sessions.find(token);
    if (!found) {
      sendError(res, 401, "Unauthorized", kSessionExpired);
      return;
    }
    std::string current = found->token;
    // Runs at most twice: only attempt 0 may renew the session and continue, so a second loss ends
    // in 401. The retry calls the whole handler again with the account's new core, so a handler
    // must tolerate being run again from its start.
    for (int attempt = 0;; ++attempt) {
      auto [core, generation] = found->account->current();
      if (!core) {
        sendError(res, 401, "Unauthorized", kSessionExpired);
        return;
      }
      try {
        handler(Caller{found->account, core}, req, res);
        break;
      } catch (const Error& e) {
        if (!isSessionLost(e)) {
          sendFailure(res, e);
          break;
        }
        if (attempt == 0 && found->account->renew(generation)) {
          current = sessions.rotate(token, found->account->current().second);
          if (!current.empty()) continue;
        }
        diag("[Web] Pronote session lost (" + e.name() + "), bearer token forgotten");
        sessions.remove(token);
        sendError(res, 401, "Unauthorized", kSessionExpired);
        return;
      } catch (const nlohmann::json::exception&) {
        sendError(res, 400, "ValidationError", "Requête incomplète ou invalide.");
        break;
      } catch (const std::exception& e) {
        diag(std::string("[Web] Unexpected failure: ") + e.what());
        sendError(res, 500, "InternalError", "Une erreur interne du serveur Kavel s'est produite.");
        break;
      }
    }
    // Reached after failures answered by a break too, so the client learns its new token even when
    // the retried handler ended in an error.
    if (current != token) res.set_header("X-Refreshed-Token", current);
  };
}

}  // namespace kavel::web
