#pragma once
// The teacher services' view of a live Pronote session of the client.
#include <memory>

#include "pronote/session.h"
#include "services/service_session.h"

namespace kavel::services {

class PronoteServiceSession : public ServiceSession {
 public:
  explicit PronoteServiceSession(pronote::Session session);
  PronoteReply send(const PronoteRequest& request) override;
  Json decodeAttachment(const Json& entry) override;
  const SessionFacts& facts() const override { return facts_; }
  FileReply fetchFile(const std::string& url) override;

 private:
  pronote::Session session_;
  SessionFacts facts_;
};

// The session values the services read, taken from the client's records.
SessionFacts factsOf(const pronote::SessionHandle& session);
// The data and signature sections wrapped with the member names of the session's version.
Json payloadFor(const pronote::EnvelopeKeys& keys, const PronoteRequest& request);

}  // namespace kavel::services
