// The label endpoints (labels exist only in the companion service): each answers with the
// teacher's complete new list of labels, which the messaging screen takes as it is.
#include <httplib.h>

#include "http_reply.h"
#include "routes.h"

namespace kavel::web {
namespace {

// The `id` of a label given as {id, name, kind}.
std::string labelIdOf(const Json& label) {
  // Also catches the null that the routes pass when `label` is absent. An object without a text
  // `id` gives an empty identifier, which the store then refuses as an unknown label.
  if (!label.is_object()) throw Error("LabelError", "Étiquette introuvable.");
  return textMember(label, "id");
}

std::vector<std::string> labelIds(const Json& body, const char* key) {
  std::vector<std::string> ids;
  auto it = body.find(key);
  // An absent or null list means nothing to change, so a request may carry `add` alone or `remove`
  // alone. Another type is an error, not an empty list.
  if (it == body.end() || it->is_null()) return ids;
  if (!it->is_array()) throw Error("LabelError", "Liste d'étiquettes invalide.");
  for (const Json& label : *it) ids.push_back(labelIdOf(label));
  return ids;
}

Json bodyOf(const httplib::Request& req) {
  auto body = jsonObjectBody(req);
  // Thrown as a LabelError and not a BadParameter because these routes are not wrapped in
  // checked(); authed() passes it to sendFailure, which answers 400 with this text.
  if (!body) throw Error("LabelError", "Le corps de la requête doit être un objet JSON.");
  return *body;
}

using LabelChange = std::function<void(LabelStore&, const std::string& teacher, const Json& body)>;

}  // namespace

void registerLabelRoutes(httplib::Server& server, RouteContext& ctx) {
  // Registers one POST route around a change to the store. The handler owns its `change` and
  // refers to `ctx`, so it does not depend on this local lambda once registration is over.
  auto route = [&](const char* path, LabelChange change) {
    server.Post(path, authed(ctx.sessions, [&ctx, change = std::move(change)](
                                               const Caller& c, const httplib::Request& req,
                                               httplib::Response& res) {
                  const std::string teacher = c.account->teacherKey();
                  change(ctx.labels, teacher, bodyOf(req));
                  // Read again after the change, so the reply holds the stored state. If the
                  // change throws, this line is not reached and the error is sent instead.
                  sendJson(res, 200, ctx.labels.list(teacher));
                }));
  };
  route("/api/discussions/labels/create", [](LabelStore& s, const std::string& t, const Json& b) {
    s.create(t, textMember(b, "name"));
  });
  route("/api/discussions/labels/delete", [](LabelStore& s, const std::string& t, const Json& b) {
    s.remove(t, labelIdOf(b.value("label", Json())));
  });
  route("/api/discussions/labels/rename", [](LabelStore& s, const std::string& t, const Json& b) {
    s.rename(t, labelIdOf(b.value("label", Json())), textMember(b, "newName"));
  });
  route("/api/discussions/labels/color", [](LabelStore& s, const std::string& t, const Json& b) {
    s.recolor(t, labelIdOf(b.value("label", Json())), textMember(b, "color"));
  });
  server.Post(R"(/api/discussions/([^/]+)/labels)",
              authed(ctx.sessions,
                     [&ctx](const Caller& c, const httplib::Request& req, httplib::Response& res) {
                       const std::string teacher = c.account->teacherKey();
                       const Json body = bodyOf(req);
                       // Both lists are read before assign() is entered, so a malformed one leaves
                       // the store untouched.
                       ctx.labels.assign(teacher, req.matches[1].str(), labelIds(body, "add"),
                                         labelIds(body, "remove"));
                       sendJson(res, 200, ctx.labels.list(teacher));
                     }));
}

}  // namespace kavel::web
