// Messaging reply readers on arbitrary data sections: the discussion list (with its date
// labels), the messages of a discussion and both recipient lists; errors only by kind.
#include "fuzz_input.h"
#include "services/messaging.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto reply = kavel::fuzz::replyData(data, size);
  if (!reply) return 0;
  using namespace kavel::services;
  const CivilDateTime now = civil(2026, 3, 11, 10, 30);
  kavel::fuzz::OfflineSession session;
  try {
    kavel::fuzz::deliver(discussionsFromReply(*reply, now));
  } catch (const kavel::Error&) {
  }
  try {
    kavel::fuzz::deliver(messageListFromReply(session, *reply));
  } catch (const kavel::Error&) {
  }
  for (int kind : {3, 4}) {
    try {
      kavel::fuzz::deliver(recipientsFromReply(*reply, kind));
    } catch (const kavel::Error&) {
    }
  }
  return 0;
}
