#pragma once
// iCalendar export (RFC 5545) of a timetable week, so a teacher can put it into any calendar.
#include <string>

#include "common/json.h"

namespace kavel::services {

// One VEVENT per timetable item of a plain timetable record ({classes: [...]}, or a bare list
// of items) with dates "dd/mm/yyyy HH:MM". Times are written as floating local times: they
// are the school's wall-clock times, shown unchanged whatever the calendar's zone. Canceled
// lessons carry STATUS:CANCELLED. `stampUtc` is the DTSTAMP value (yyyymmddThhmmssZ).
std::string timetableToIcs(const Json& timetable, const std::string& stampUtc);
// DTSTAMP value for the current instant.
std::string icsStampNow();

}  // namespace kavel::services
