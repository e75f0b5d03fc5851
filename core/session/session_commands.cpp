/*
 * Binds command names to the session manager: handlers read their arguments from JSON, call the
 * manager, its registry or the token keeper, and turn the outcome back into JSON.
 * registerSessionCommands adds the general set first; given a keeper, it then calls
 * registerTokenCommands for the commands that read or store reconnection tokens. Handlers capture
 * the manager and keeper by reference, so both must outlive the command table's use of them.
 */
#include "session/session_commands.h"

#include "http/session_client.h"
#include "pronote/bootstrap.h"

namespace kavel::session {

http::Fetcher makeSessionFetcher() {
  // A new SessionClient on each call keeps the connection and cookies of one session apart from
  // those of another.
  return http::makeCookieFetcher(http::makeNativeFetcher(std::make_shared<http::SessionClient>()));
}

namespace {

// Every session command may wait on a server (a sign-in, or a keep-alive in flight that
// removing a session waits for) or on the keyring: all of them run in the network lane.
struct NetworkCommands {
  CommandTable& table;
  void add(const char* name, CommandFn fn) { table.add(name, std::move(fn), CommandLane::Network); }
};

// takeNotice uses the notice up, so call this only on a result that is about to be returned. When
// a handler throws before reaching it, the notice stays pending for a later command.
Json withNotice(Json result, TokenKeeper& tokens) {
  if (auto notice = tokens.takeNotice()) result["notice"] = *notice;
  return result;
}

void registerTokenCommands(CommandTable& table, SessionManager& m, TokenKeeper& tokens) {
  NetworkCommands t{table};
  t.add("reconnect_profile", [&m, &tokens](const Json& a) {
    const std::string profileId = requireString(a, "profileId");
    auto token = tokens.find(profileId);
    // An empty stored token counts as none, so no sign-in is attempted with it.
    if (!token || token->empty()) {
      Error missing("NoTokenError", "NO_TOKEN");
      // withNotice only serves results, so a failure has to carry the notice itself. The order
      // matters: the find above may be the very call that discovers the store is unusable.
      if (auto notice = tokens.takeNotice())
        missing = Error("NoTokenError", "NO_TOKEN", {{"notice", *notice}});
      throw missing;
    }
    // If this throws, the keeper is left untouched and the token already held can be tried again.
    LoginOutcome outcome =
        m.reconnectToken(requireString(a, "pronoteUrl"), requireString(a, "username"), *token,
                         requireString(a, "deviceUUID"), profileId);
    // The new token replaces the one just used. Without refresh information, or with an empty
    // token in it, the old one stays in the keeper.
    if (outcome.refreshInfo && !outcome.refreshInfo->token.empty())
      tokens.keep(profileId, outcome.refreshInfo->token);
    return withNotice(outcome.toJson(), tokens);
  });
  t.add("session_adopt_default", [&m, &tokens](const Json& a) {
    const std::string profileId = requireString(a, "profileId");
    auto token = m.adoptDefault(profileId);
    // The result of keep is not looked at: hasToken says that the sign-in produced a token, not
    // that the credential store took it. With an unusable store the answer is still true, with the
    // notice beside it.
    if (token) tokens.keep(profileId, *token);
    return withNotice(Json{{"hasToken", token.has_value()}}, tokens);
  });
  t.add("token_presence", [&tokens](const Json& a) {
    std::vector<std::string> ids;
    if (!a.contains("profileIds") || !a["profileIds"].is_array())
      throw Error("CommandError", "argument 'profileIds' must be a list of texts");
    // The whole list is checked before the first token lookup, so one entry that is not a text
    // rejects the call. An empty list is valid and gives an empty "present".
    for (const Json& id : a["profileIds"]) {
      if (!id.is_string())
        throw Error("CommandError", "argument 'profileIds' must be a list of texts");
      ids.push_back(id.get<std::string>());
    }
    return withNotice(Json{{"present", tokens.present(ids)}}, tokens);
  });
  t.add("token_forget", [&tokens](const Json& a) {
    // A store failure here is only recorded by the keeper; its notice goes out with the next
    // command that takes it.
    tokens.forget(requireString(a, "profileId"));
    return Json();
  });
}

}  // namespace

void registerSessionCommands(CommandTable& table, SessionManager& m, TokenKeeper* tokens) {
  NetworkCommands t{table};
  t.add("login_credentials", [&m](const Json& a) {
    return m
        .loginCredentials(requireString(a, "pronoteUrl"), requireString(a, "username"),
                          requireString(a, "password"), optionalString(a, "deviceUUID"))
        .toJson();
  });
  t.add("login_cas", [&m](const Json& a) {
    return m
        .loginWithCAS(requireString(a, "pronoteUrl"), requireString(a, "html"),
                      requireString(a, "deviceUUID"), optionalBool(a, "deviceKnown", false),
                      optionalString(a, "navigatorIdentifier"))
        .toJson();
  });
  t.add("login_cas_ticket", [&m](const Json& a) {
    return m
        .loginWithCASTicket(requireString(a, "pronoteUrl"), requireString(a, "identifiant"),
                            requireString(a, "deviceUUID"), optionalBool(a, "deviceKnown", false),
                            optionalString(a, "navigatorIdentifier"))
        .toJson();
  });
  t.add("complete_security", [&m](const Json& a) {
    return m.completeSecurity(requireString(a, "pendingId"), optionalString(a, "pin")).toJson();
  });
  t.add("abandon_security", [&m](const Json& a) {
    m.abandonSecurity(requireString(a, "pendingId"));
    return Json();
  });
  // The server's public description, read by the core's one implementation (address
  // cleaning, the configured identifier: a missing one is a clear configuration error).
  t.add("server_description", [](const Json& a) {
    // The description is read through a fetcher of its own, so this works before any sign-in and
    // leaves the registered sessions alone.
    const pronote::ServerDescription d =
        pronote::instance(requireString(a, "pronoteUrl"), makeSessionFetcher());
    Json j = Json::object();
    // An empty address counts as no CAS, yet casURL still passes it on: "" gives casActif false
    // and casURL "", while an absent address gives false and null.
    j["casActif"] = d.casURL.has_value() && !d.casURL->empty();
    j["casURL"] = d.casURL ? Json(*d.casURL) : Json(nullptr);
    return j;
  });
  t.add("logout", [&m](const Json&) {
    m.logout();
    return Json();
  });
  t.add("session_adopt_default", [&m](const Json& a) {
    // Any token that adoptDefault returns is dropped here, because this variant is for running
    // without a keeper.
    m.adoptDefault(requireString(a, "profileId"));
    return Json();
  });
  t.add("session_select", [&m](const Json& a) {
    m.registry().select(requireString(a, "profileId"));
    return Json();
  });
  t.add("session_has", [&m](const Json& a) {
    return Json(m.registry().hasSession(optionalString(a, "profileId")));
  });
  t.add("session_any", [&m](const Json&) { return Json(m.registry().anySession()); });
  t.add("session_remove", [&m](const Json& a) {
    m.registry().remove(requireString(a, "profileId"));
    return Json();
  });
  t.add("session_clear", [&m](const Json&) {
    m.registry().clear();
    return Json();
  });
  // Replaces the plain session_adopt_default with the one that keeps the token.
  if (tokens) registerTokenCommands(table, m, *tokens);
}

}  // namespace kavel::session
