#include "session/session_commands.h"

#include "http/session_client.h"

namespace kavel::session {

http::Fetcher makeSessionFetcher() {
  return http::makeCookieFetcher(http::makeNativeFetcher(std::make_shared<http::SessionClient>()));
}

void registerSessionCommands(CommandTable& t, SessionManager& m) {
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
  t.add("reconnect_token", [&m](const Json& a) {
    return m
        .reconnectToken(requireString(a, "pronoteUrl"), requireString(a, "username"),
                        requireString(a, "token"), requireString(a, "deviceUUID"),
                        requireString(a, "profileId"))
        .toJson();
  });
  t.add("logout", [&m](const Json&) {
    m.logout();
    return Json();
  });
  t.add("session_adopt_default", [&m](const Json& a) {
    m.registry().adoptDefault(requireString(a, "profileId"));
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
}

}  // namespace kavel::session
