// Timetable reply reader on arbitrary data sections, with and without the school's blocks per
// day and endings (the input's length chooses, so that seeds stay plain replies): items,
// superposition pass, classes; errors only by kind.
#include "fuzz_input.h"
#include "services/timetable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto reply = kavel::fuzz::replyData(data, size);
  if (!reply) return 0;
  const unsigned flags = size & 15;
  kavel::services::SessionFacts facts;
  facts.firstMonday = kavel::services::civil(2025, 9, 1);
  facts.blocksPerDay = (flags & 1) ? 20 : 0;
  if (flags & 2)
    for (int h = 8; h < 18; ++h) facts.endings.push_back(std::to_string(h) + "h25");
  try {
    kavel::Json record = kavel::services::timetableRecord(*reply, facts);
    kavel::services::ParseTimetableOptions options;
    options.withSuperposedCanceledClasses = flags & 4;
    options.withPlannedClasses = !(flags & 8);
    kavel::services::parseTimetable(facts, record, options);
    kavel::fuzz::deliver(record);
    kavel::fuzz::deliver(kavel::services::classesFromTimetableReply(*reply));
  } catch (const kavel::Error&) {
  }
  return 0;
}
