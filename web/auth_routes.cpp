// Browser sign-in and sign-out: password or reconnection token, Pronote's PIN step with a
// pending sign-in identifier, and the attempt limit per client address. Nothing here logs a
// password, token, PIN or cookie.
#include <httplib.h>

#include "common/diagnostics.h"
#include "http_reply.h"
#include "pronote/errors.h"
#include "routes.h"

namespace kavel::web {
namespace {

namespace errors = pronote::errors;

constexpr const char* kPinRequired = "PRONOTE_PIN_REQUIRED";

bool isHttpUrl(const std::string& url) {
  return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

// Refusals that may be a guess (wrong password, PIN or token) count against the address;
// an unreachable server does not.
bool isRefusal(const Error& e) {
  const std::string& n = e.name();
  return n == "BadCredentialsError" || n == "AuthenticateError" || n == "SecurityError" ||
         n == "Error";  // the core's refusal of a PIN during completion
}

// {token, user, refreshInfo}: the reconnection data the browser keeps for its next sign-in
// (user name, device, navigator), never Pronote's reconnection token, which stays here.
Json signedInReply(const session::LoginOutcome& outcome, const std::string& token) {
  Json reply = Json::object();
  reply["token"] = token;
  std::string establishment;
  if (outcome.session && outcome.session->userResource)
    establishment = outcome.session->userResource->establishmentName;
  reply["user"] = Json{{"name", outcome.userName}, {"establishment", establishment}};
  if (outcome.refreshInfo) {
    Json info = Json::object();
    info["username"] = outcome.refreshInfo->username;
    info["deviceUUID"] = outcome.refreshInfo->deviceUUID;
    if (outcome.refreshInfo->navigatorIdentifier)
      info["navigatorIdentifier"] = *outcome.refreshInfo->navigatorIdentifier;
    reply["refreshInfo"] = std::move(info);
  }
  return reply;
}

std::optional<Renewal> renewalOf(const session::LoginOutcome& outcome, const std::string& url) {
  if (!outcome.refreshInfo || outcome.refreshInfo->token.empty()) return std::nullopt;
  return Renewal{url, outcome.refreshInfo->username, outcome.refreshInfo->token,
                 outcome.refreshInfo->deviceUUID};
}

void answerSignedIn(RouteContext& ctx, httplib::Response& res, std::shared_ptr<CoreSession> core,
                    const session::LoginOutcome& outcome, const std::string& url) {
  auto account = std::make_shared<WebAccount>(std::move(core), renewalOf(outcome, url));
  const std::string token = ctx.sessions.add(account);
  diag("[Web] Signed in: " + outcome.userName);
  sendJson(res, 200, signedInReply(outcome, token));
}

void answerSignInFailure(RouteContext& ctx, const httplib::Request& req, httplib::Response& res,
                         const Error& e) {
  if (isRefusal(e)) ctx.limiter.recordFailure(req.remote_addr);
  diag("[Web] Sign-in refused: " + e.name());
  FailureReply reply = signInFailureReplyFor(e);
  // An unknown failure during a sign-in is most likely the school's server.
  if (reply.status == 500 && e.name() != "InternalError")
    reply = {502, "Le serveur Pronote n'a pas pu être joint ou a refusé la demande."};
  sendError(res, reply.status, e.name(), reply.message);
}

// False (and a 429 reply) when the address has used up its attempts.
bool mayTry(RouteContext& ctx, const httplib::Request& req, httplib::Response& res) {
  const long long wait = ctx.limiter.waitSeconds(req.remote_addr);
  if (wait == 0) return true;
  const long long minutes = (wait + 59) / 60;
  res.set_header("Retry-After", std::to_string(wait));
  sendError(res, 429, "TooManyAttempts",
            "Trop de tentatives. Réessayez dans " + std::to_string(minutes) + " min.");
  return false;
}

void login(RouteContext& ctx, const httplib::Request& req, httplib::Response& res) {
  if (!mayTry(ctx, req, res)) return;
  const Json body = jsonObjectBody(req).value_or(Json::object());
  const std::string url = textMember(body, "pronoteUrl");
  const std::string username = textMember(body, "username");
  const std::string password = textMember(body, "password");
  const std::string pronoteToken = textMember(body, "pronoteToken");
  const std::string deviceUUID = textMember(body, "deviceUUID");
  const std::string pin = textMember(body, "pronotePin");
  if (url.empty() || username.empty() || (password.empty() && pronoteToken.empty())) {
    sendError(res, 400, "ValidationError",
              "L'adresse Pronote, l'identifiant et le mot de passe sont requis.");
    return;
  }
  if (!isHttpUrl(url)) {
    sendError(res, 400, "ValidationError", "L'adresse Pronote doit commencer par https://.");
    return;
  }
  if (password.empty() && deviceUUID.empty()) {
    sendError(res, 400, "ValidationError",
              "Un jeton de reconnexion s'utilise avec l'appareil qui l'a reçu (deviceUUID).");
    return;
  }
  auto core = std::make_shared<CoreSession>();
  try {
    session::LoginOutcome outcome;
    if (!password.empty()) {
      outcome = core->manager.loginCredentials(
          url, username, password,
          deviceUUID.empty() ? std::nullopt : std::optional<std::string>(deviceUUID));
    } else {
      const std::string pronoteUsername = textMember(body, "pronoteUsername");
      outcome =
          core->manager.reconnectToken(url, pronoteUsername.empty() ? username : pronoteUsername,
                                       pronoteToken, deviceUUID, "web");
    }
    answerSignedIn(ctx, res, std::move(core), outcome, url);
  } catch (const Error& e) {
    if (e.name() != session::kNativeSecurityErrorName) {
      answerSignInFailure(ctx, req, res, e);
      return;
    }
    // Pronote's double authentication: without a PIN to give, the step is completed at once
    // (a device name only); otherwise the browser is asked for the PIN.
    const std::string pendingId = e.extra().value("pendingId", std::string());
    const bool needsPin = e.extra().value("shouldEnterPIN", false);
    if (!needsPin || !pin.empty()) {
      try {
        auto outcome = core->manager.completeSecurity(
            pendingId, needsPin ? std::optional<std::string>(pin) : std::nullopt);
        answerSignedIn(ctx, res, std::move(core), outcome, url);
      } catch (const Error& failure) {
        answerSignInFailure(ctx, req, res, failure);
      }
      return;
    }
    PendingSignIn pending{core, pendingId, url, username, deviceUUID, {}};
    const std::string pendingSessionId = ctx.sessions.addPending(std::move(pending));
    diag("[Web] Sign-in waits for the Pronote PIN");
    sendJson(res, 401,
             Json{{"error", kPinRequired},
                  {"name", kPinRequired},
                  {"details", "Pronote demande votre PIN de sécurité mobile."},
                  {"pendingSessionId", pendingSessionId}});
  }
}

void completeSecurity(RouteContext& ctx, const httplib::Request& req, httplib::Response& res) {
  if (!mayTry(ctx, req, res)) return;
  const Json body = jsonObjectBody(req).value_or(Json::object());
  const std::string id = textMember(body, "pendingSessionId");
  const std::string pin = textMember(body, "pronotePin");
  if (id.empty() || pin.empty()) {
    sendError(res, 400, "ValidationError", "Le PIN et la demande en attente sont requis.");
    return;
  }
  auto pending = ctx.sessions.findPending(id);
  if (!pending) {
    sendError(res, 404, "PendingNotFound",
              "Cette demande a expiré : reprenez depuis l'identifiant et le mot de passe.");
    return;
  }
  try {
    auto outcome = pending->core->manager.completeSecurity(pending->pendingId, pin);
    ctx.sessions.removePending(id);
    answerSignedIn(ctx, res, pending->core, outcome, pending->url);
  } catch (const Error& e) {
    // A wrong PIN keeps the pending sign-in for another try (within the attempt limit).
    // Pronote refuses it with its own French sentence ("Le code PIN saisi est incorrect.").
    if (e.name() == "ServerSideError" || e.name() == "SecurityError") {
      ctx.limiter.recordFailure(req.remote_addr);
      const std::string said = e.what();
      const bool ownText =
          !said.empty() && said != errors::serverSide().what() && said != errors::kSecurityMessage;
      sendError(res, 401, e.name(), ownText ? said : "PIN incorrect. Vérifiez-le et réessayez.");
      return;
    }
    answerSignInFailure(ctx, req, res, e);
  }
}

}  // namespace

void registerAuthRoutes(httplib::Server& server, RouteContext& ctx) {
  server.Post("/api/auth/login", [&ctx](const httplib::Request& req, httplib::Response& res) {
    login(ctx, req, res);
  });
  server.Post("/api/auth/complete-security",
              [&ctx](const httplib::Request& req, httplib::Response& res) {
                completeSecurity(ctx, req, res);
              });
  server.Post("/api/auth/logout", [&ctx](const httplib::Request& req, httplib::Response& res) {
    if (!ctx.sessions.remove(bearerToken(req))) {
      sendError(res, 401, "Unauthorized", kSessionExpired);
      return;
    }
    diag("[Web] Signed out");
    sendJson(res, 200, Json{{"success", true}});
  });
}

}  // namespace kavel::web
