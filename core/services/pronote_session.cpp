/*
 * Adapts a live Pronote client session to the interface the teacher services work with. The facts
 * are copied once at construction, so later changes in the client's records do not show in
 * facts(). send wraps the request under the session's own member names, passes it to the client
 * and returns the opened reply with its data section, while files go through the session's
 * fetcher.
 */
#include "services/pronote_session.h"

#include "pronote/decoders.h"
#include "pronote/envelope.h"

namespace kavel::services {

// Instance, user resource, information and user are each optional; when one is missing, its facts
// keep their default values.
SessionFacts factsOf(const pronote::SessionHandle& session) {
  SessionFacts f;
  if (session.instance) {
    const auto& instance = *session.instance;
    f.firstMonday = toCivil(instance.firstMonday);
    f.blocksPerDay = instance.blocksPerDay;
    f.endings = instance.endings;
    for (const auto& p : instance.periods)
      f.periods.push_back({p.id, p.kind, p.name, toCivil(p.startDate), toCivil(p.endDate)});
  }
  if (session.userResource) {
    Json r = Json::object();
    r["G"] = session.userResource->kind;
    r["L"] = session.userResource->name;
    r["N"] = session.userResource->id;
    f.userResource = std::move(r);
  }
  if (session.information) f.serverUrl = session.information->url;
  if (session.user)
    f.advancedDiscussionEditor = session.user->authorizations.hasAdvancedDiscussionEditor;
  return f;
}

Json payloadFor(const pronote::EnvelopeKeys& keys, const PronoteRequest& request) {
  Json payload = Json::object();
  payload[keys.data] = request.data;
  // The signature section is left out altogether when the request names no tab.
  if (request.onglet) payload[keys.signature] = Json{{"onglet", *request.onglet}};
  return payload;
}

// facts_ is read from session_, not from the parameter, which has been moved from by then; this
// needs session_ to stay declared before facts_.
PronoteServiceSession::PronoteServiceSession(pronote::Session session)
    : session_(std::move(session)), facts_(factsOf(*session_)) {}

PronoteReply PronoteServiceSession::send(const PronoteRequest& request) {
  Json opened = pronote::request(*session_, request.function,
                                 payloadFor(pronote::envelopeKeys(*session_), request));
  PronoteReply reply;
  // The data must be extracted before `opened` is moved into the reply on the next line.
  reply.data = pronote::replyData(*session_, opened);
  reply.opened = std::move(opened);
  return reply;
}

Json PronoteServiceSession::decodeAttachment(const Json& entry) {
  auto a = pronote::decodeAttachment(entry, *session_);
  return Json{{"kind", a.kind}, {"name", a.name}, {"url", a.url}, {"id", a.id}};
}

FileReply PronoteServiceSession::fetchFile(const std::string& url) {
  http::FetchRequest request;
  request.url = url;
  request.rawBody = true;
  http::FetchResponse response = session_->fetcher(request);
  FileReply reply;
  // The status is passed on as received, so callers have to check it themselves.
  reply.status = response.status;
  reply.contentType = response.get("content-type").value_or("");
  // Pronote answers a dead session or a refused address with one of its HTML pages.
  if (reply.contentType.rfind("text/html", 0) == 0) {
    // The prefix test also matches "text/html; charset=utf-8". A page that is not recognised as a
    // failure is returned like any other file.
    if (auto failure = pronote::classifyReplyText(response.content)) throw *failure;
  }
  reply.bytes = std::move(response.content);
  return reply;
}

}  // namespace kavel::services
