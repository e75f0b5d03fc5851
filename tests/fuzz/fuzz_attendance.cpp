// Attendance sheet reply reader ("PageSaisieAbsences") on arbitrary data sections: errors
// only by kind.
#include "fuzz_input.h"
#include "services/attendance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto reply = kavel::fuzz::replyData(data, size);
  if (!reply) return 0;
  try {
    kavel::fuzz::deliver(kavel::services::attendanceSheetFromReply(*reply));
  } catch (const kavel::Error&) {
  }
  return 0;
}
