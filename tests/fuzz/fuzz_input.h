#pragma once
// What the service targets share: the fuzzer's bytes read as a reply's data section (JSON text,
// as Pronote sends it), a session that can only decode attachments, and the last step every
// local result goes through before the page (plain record, then JSON text).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/error.h"
#include "pronote/envelope.h"
#include "services/plain_record.h"
#include "services/service_session.h"

namespace kavel::fuzz {

inline std::optional<Json> replyData(const std::uint8_t* data, std::size_t size) {
  try {
    return pronote::parseJsonText(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const Error&) {
    return std::nullopt;
  }
}

// A session whose every call fails: the readers under test only decode attachments.
class OfflineSession : public services::ServiceSession {
 public:
  services::PronoteReply send(const services::PronoteRequest&) override {
    throw Error("ServerSideError", "offline");
  }
  Json decodeAttachment(const Json& entry) override {
    return Json{{"kind", services::intOr(entry, "G")},
                {"name", services::textOr(entry, "L")},
                {"url", "https://school.test/file/" + services::textOr(entry, "N")},
                {"id", services::textOr(entry, "N")}};
  }
  const services::SessionFacts& facts() const override { return facts_; }
  services::FileReply fetchFile(const std::string&) override { return {404, "", ""}; }

  services::SessionFacts facts_;
};

// The record as the page gets it.
inline void deliver(const Json& record) {
  (void)pronote::toJsonText(services::toPlainRecord(record));
}

}  // namespace kavel::fuzz
