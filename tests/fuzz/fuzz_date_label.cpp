// Date of a discussion from Pronote's label ("mardi 14h05", "12/03/24", "28/12") on arbitrary
// labels, read on a date the label's length moves: a date or an error kind, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/error.h"
#include "services/messaging.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavel::services;
  const auto month = static_cast<unsigned>(1 + size % 12),
             day = static_cast<unsigned>(1 + size % 28);
  const CivilDateTime now = civil(2026, month, day, 10, 30);
  const std::string label(reinterpret_cast<const char*>(data), size);
  try {
    (void)formatCivil(discussionDateFromLabel(label, now));
  } catch (const kavel::Error&) {
  }
  return 0;
}
