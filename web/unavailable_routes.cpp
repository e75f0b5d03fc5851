// What the browser build's screens can ask for but this service does not offer: Pronote's
// writes for assessments and grades are not known here, files are not sent to the diary, and
// there is no speech-to-text engine. Each answers 501 with a French text instead of inventing
// a wire format.
#include <httplib.h>

#include "http_reply.h"
#include "routes.h"

namespace kavel::web {
namespace {

constexpr const char* kAssessments =
    "La création, la modification et la suppression de devoirs ne sont pas disponibles dans "
    "Kavel : faites-les dans Pronote.";
constexpr const char* kGrades =
    "La saisie des notes n'est pas disponible dans Kavel : saisissez-les dans Pronote.";
constexpr const char* kUpload =
    "L'ajout de fichiers au cahier de textes n'est pas disponible dans Kavel : ajoutez-les dans "
    "Pronote.";
constexpr const char* kSpeech =
    "La dictée vocale n'est pas disponible sur ce serveur Kavel : saisissez le texte au clavier.";

void unavailable(httplib::Response& res, const char* message) {
  sendError(res, 501, "NotImplemented", message);
}

}  // namespace

void registerUnavailableRoutes(httplib::Server& server, RouteContext& ctx) {
  auto signedIn = [&ctx](const char* message) {
    return authed(ctx.sessions, [message](const Caller&, const httplib::Request&,
                                          httplib::Response& res) { unavailable(res, message); });
  };
  server.Post("/api/gradebook/devoirs", signedIn(kAssessments));
  server.Patch(R"(/api/gradebook/devoirs/([^/]+))", signedIn(kAssessments));
  server.Delete(R"(/api/gradebook/devoirs/([^/]+))", signedIn(kAssessments));
  server.Put("/api/gradebook/grades", signedIn(kGrades));
  server.Post("/api/cahier/upload", signedIn(kUpload));
  server.Post("/api/vocal/stt", signedIn(kSpeech));
  // The public one is used before any sign-in (the spoken profile selector).
  server.Post("/api/vocal/stt-public",
              [](const httplib::Request&, httplib::Response& res) { unavailable(res, kSpeech); });
}

}  // namespace kavel::web
