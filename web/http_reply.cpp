/*
 * Turns results and failures into the JSON replies of the web endpoints, and reads the bearer
 * token and JSON bodies of their requests. A failure is looked up by its kind in one table, which
 * gives the HTTP status and the French text; failureReplyFor fills in the cases the table leaves
 * open, and sendFailure passes the outcome through sendError to sendJson. The readers do not throw
 * on bad input: they return an empty value and leave the refusal to the caller.
 */
#include "http_reply.h"

#include <httplib.h>

#include <map>

namespace kavel::web {
namespace {

// French texts of the core's error kinds (the same texts the desktop's page shows for them).
// Kinds whose message is already a French sentence keep it (empty text here).
const std::map<std::string, FailureReply>& failureTable() {
  // Keyed by the exact text of Error::name(), so a kind renamed elsewhere silently falls to the
  // general 500 reply. An empty text here means that error.what() is shown to the teacher, so give
  // it only to kinds whose message is fit to be read.
  static const std::map<std::string, FailureReply> table = {
      {"SessionExpiredError", {401, kSessionExpired}},
      {"SessionUnusableError", {401, kSessionExpired}},
      {"SessionStateError", {401, kSessionExpired}},
      {"BadCredentialsError",
       {401, "Identifiant ou mot de passe incorrect. Vérifiez-les et réessayez."}},
      {"AuthenticateError", {401, "Pronote a refusé l'authentification."}},
      {"AccessDeniedError",
       {403, "Vous n'avez pas accès à cet espace ou vos autorisations sont insuffisantes."}},
      {"AccountDisabledError", {403, "Votre compte Pronote a été désactivé."}},
      {"SuspendedIPError",
       {403, "L'adresse IP du serveur Kavel a été suspendue par Pronote. Réessayez plus tard."}},
      {"SecuritySourceTooLongError", {400, "Le nom de l'appareil est trop long."}},
      {"PageUnavailableError", {502, "La page demandée n'existe pas sur le serveur Pronote."}},
      {"BusyPageError",
       {503, "Le site Pronote est momentanément indisponible. Réessayez plus tard."}},
      {"RateLimitedError",
       {503, "Pronote a reçu trop de demandes. Patientez quelques minutes avant de réessayer."}},
      {"ServerSideError", {502, "Le serveur Pronote a signalé une erreur. Réessayez plus tard."}},
      {"DiscussionActionError",
       {409, "Vous ne pouvez pas envoyer de message dans cette discussion."}},
      {"DiscussionMessagesMissingError", {409, "Ouvrez la discussion avant d'y répondre."}},
      {"UnreachableError", {502, "Pronote a envoyé une donnée que Kavel ne sait pas lire."}},
      {"ProtocolError", {502, "La réponse de Pronote est illisible. Réessayez plus tard."}},
      {"CryptoError", {502, "Les échanges chiffrés avec Pronote ont échoué."}},
      {"EncodingError", {502, "Les échanges chiffrés avec Pronote ont échoué."}},
      {"HttpError", {502, "Le serveur Pronote est injoignable. Réessayez dans quelques instants."}},
      {"NetworkError",
       {502, "Le serveur Pronote est injoignable. Réessayez dans quelques instants."}},
      {"TimeoutError",
       {504,
        "Le serveur Pronote ne répond pas (délai dépassé). Réessayez dans quelques instants."}},
      {"ConfigError", {500, "La configuration du serveur Kavel est incorrecte."}},
      {"CommandError", {400, "Requête incomplète ou invalide."}},
      // Already French: the service's own sentence ("Classe \"4B\" introuvable").
      {"ServiceError", {400, ""}},
      {"FileError", {502, ""}},
      {"NativeSecurityError", {401, ""}},
      // The companion's own labels (label_store.h): French texts already.
      {"LabelError", {400, ""}},
      {"StorageError", {500, ""}},
  };
  return table;
}

}  // namespace

void sendJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  // dump() throws a JSON exception when a text is not valid UTF-8, so the content is not set in
  // that case.
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

void sendError(httplib::Response& res, int status, const std::string& name,
               const std::string& message, const std::string& details) {
  sendJson(res, status, Json{{"error", message}, {"name", name}, {"details", details}});
}

std::string bearerToken(const httplib::Request& req) {
  const std::string header = req.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  // rfind with position 0 only tests the start of the header. The match is exact: "Bearer abc"
  // gives "abc", while "bearer abc" gives an empty token.
  return header.rfind(prefix, 0) == 0 ? header.substr(prefix.size()) : "";
}

std::optional<Json> jsonObjectBody(const httplib::Request& req) {
  // The last argument turns parse exceptions off: malformed text comes back as a discarded value,
  // tested on the next line. An empty body ends there too.
  Json j = Json::parse(req.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

std::string textMember(const Json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

FailureReply failureReplyFor(const Error& error) {
  const auto& table = failureTable();
  auto it = table.find(error.name());
  if (it == table.end()) return {500, "Une erreur interne du serveur Kavel s'est produite."};
  // A copy, because the message may be replaced below and the table is shared by all requests.
  FailureReply reply = it->second;
  if (reply.message.empty()) reply.message = error.what();
  return reply;
}

FailureReply signInFailureReplyFor(const Error& error) {
  FailureReply reply = failureReplyFor(error);
  // Pronote's own refusal text (a French sentence from the server) says more than ours.
  if (error.name() == "AuthenticateError" && std::string(error.what()).size() > 0)
    reply.message = error.what();
  return reply;
}

// These are the kinds the table answers with kSessionExpired. authed() uses this test to choose
// between renewing the session and sending the failure, so a new kind of lost session must be
// added both here and in the table.
bool isSessionLost(const Error& error) {
  const std::string& n = error.name();
  return n == "SessionExpiredError" || n == "SessionUnusableError" || n == "SessionStateError";
}

void sendFailure(httplib::Response& res, const Error& error) {
  const FailureReply reply = failureReplyFor(error);
  // The details always carry the kind and the raw message, even when the table replaces the text
  // shown. A TimeoutError gives "TimeoutError: " followed by its own message.
  sendError(res, reply.status, error.name(), reply.message, error.name() + ": " + error.what());
}

}  // namespace kavel::web
