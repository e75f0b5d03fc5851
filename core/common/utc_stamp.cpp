/*
 * Formats the current second in UTC through a local buffer, with the reentrant gmtime_r.
 */
#include "common/utc_stamp.h"

#include <ctime>

namespace kavel {

std::string utcStampNow() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
  return buf;
}

}  // namespace kavel
