#pragma once
// The current UTC time in the basic ISO 8601 form "20261216T131500Z" (iCalendar stamps,
// names of set-aside files).
#include <string>

namespace kavel {

std::string utcStampNow();

}  // namespace kavel
