// Class diary reply readers on arbitrary data sections: the diary sheet of a lesson, a
// published resource, its homework and a save report; errors only by kind.
#include "fuzz_input.h"
#include "services/diary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto reply = kavel::fuzz::replyData(data, size);
  if (!reply) return 0;
  kavel::fuzz::OfflineSession session;
  using namespace kavel::services;
  for (auto read :
       {+[](kavel::fuzz::OfflineSession&, const kavel::Json&d) { return diarySheetFromReply(d); },
        +[](kavel::fuzz::OfflineSession&s, const kavel::Json&d) {
          return diaryResourceFromReply(s, d);
        },
        +[](kavel::fuzz::OfflineSession&s, const kavel::Json&d) {
          return assignmentsFromReply(s, d);
        },
        +[](kavel::fuzz::OfflineSession&, const kavel::Json&d) {
          return saveReportFromReply(PronoteReply{d, kavel::Json{{"data", d}}});
        }}) {
    try {
      kavel::fuzz::deliver(read(session, *reply));
    } catch (const kavel::Error&) {
    }
  }
  return 0;
}
