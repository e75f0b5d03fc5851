// Files of the school's server for the browser: diary attachments (by their identifier, name
// and kind, as the diary screen asks for them) and the report card PDF (by a ticket, since the
// browser opens it as a plain link without the bearer header). Both are fetched with the
// account's own Pronote session, so the browser never holds the session's keys.
#include <httplib.h>

#include "http_reply.h"
#include "pronote/decoders.h"
#include "routes.h"
#include "services/attachments.h"
#include "services/service_commands.h"

namespace kavel::web {
namespace {

void sendFile(httplib::Response& res, const services::AttachmentFile& file, bool inlined) {
  res.status = 200;
  res.set_header("Content-Disposition", std::string(inlined ? "inline" : "attachment") +
                                            "; filename*=UTF-8''" +
                                            pronote::encodeURIComponent(file.name));
  res.set_header("Cache-Control", "private, no-store");
  res.set_content(file.bytes, file.contentType.c_str());
}

}  // namespace

void registerFileRoutes(httplib::Server& server, RouteContext& ctx) {
  server.Get(
      "/api/cahier/download", authed(ctx.sessions, [](const Caller& c, const httplib::Request& req,
                                                      httplib::Response& res) {
        const std::string id = req.get_param_value("id");
        const std::string name = req.get_param_value("name");
        const std::string kind = req.has_param("kind") ? req.get_param_value("kind") : "1";
        if (id.empty() || name.empty()) {
          sendError(res, 400, "ValidationError", "Pièce jointe non précisée.");
          return;
        }
        if (kind != "1") {
          sendError(res, 400, "ValidationError",
                    "Seuls les fichiers se téléchargent ; un lien s'ouvre dans le navigateur.");
          return;
        }
        // The file's address is made from its identifier with the session's keys, as
        // Pronote's own links are.
        auto context = services::currentContext(c.core->registry);
        const Json decoded =
            context.session->decodeAttachment(Json{{"N", id}, {"G", 1}, {"L", name}});
        const std::string url = decoded.value("url", std::string());
        sendFile(res, services::downloadAttachment(context, url), false);
      }));

  // No bearer header here: the ticket, random and short-lived, stands for it.
  server.Get("/api/gradebook/bulletin/pdf",
             [&ctx](const httplib::Request& req, httplib::Response& res) {
               const std::string ticket = req.get_param_value("ticket");
               std::optional<std::string> url;
               std::shared_ptr<CoreSession> core;
               for (const auto& account : ctx.sessions.accountsSnapshot()) {
                 if ((url = account->fileOfTicket(ticket))) {
                   core = account->current().first;
                   break;
                 }
               }
               if (ticket.empty() || !url || !core) {
                 sendError(res, 404, "NotFound",
                           "Ce lien de bulletin a expiré : rouvrez le bulletin dans Kavel.");
                 return;
               }
               try {
                 auto context = services::currentContext(core->registry);
                 sendFile(res, services::downloadAttachment(context, *url), true);
               } catch (const Error& e) {
                 sendFailure(res, e);
               }
             });
}

}  // namespace kavel::web
