#pragma once
// Timetable of the signed-in teacher: week numbers, Pronote's lesson entries turned into
// timetable items (lessons, school outings, detentions), and the filters the screens use.
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "services/service_session.h"
#include "services/values.h"

namespace kavel::services {

inline constexpr int kTabTimetable = 16;
inline constexpr int kTabGradeEntry = 23;
inline constexpr int kTabGradebook = 13;

// Week of the school year holding `date` (week 1 starts on `firstMonday`); dates before the
// first Monday give 0 or negative weeks.
int translateToWeekNumber(CivilDateTime date, CivilDateTime firstMonday);

// End of an item that came without DateDuCoursFin, from the blocks it spans. When the
// school's block end times do not cover the item (fewer than two endings, unreadable ending)
// the item ends when it starts.
CivilDateTime endFromBlocks(CivilDateTime start, long long place, long long duree,
                            const SessionFacts& facts);

// Writes `key` and the same key with its first letter in upper case, both with `value`.
void putKeyed(Json& object, const std::string& key, const Json& value);

// "PageEmploiDuTemps" for one week.
PronoteRequest timetableRequest(const SessionFacts& facts, int week);
// One ListeCours entry as a timetable item (throws UnreachableError without a DateDuCours).
Json timetableItem(const Json& entry, const SessionFacts& facts);
// The reply's data section as a timetable record (items sorted by start, stable).
Json timetableRecord(const Json& data, const SessionFacts& facts);

Json timetableFromWeek(ServiceSession& session, int week);

struct ParseTimetableOptions {
  bool withSuperposedCanceledClasses = false;
  std::optional<bool> withCanceledClasses;  // default: the record's own withCanceledClasses
  bool withPlannedClasses = true;
};
// Filters the record's `classes` in place.
void parseTimetable(const SessionFacts& facts, Json& record, const ParseTimetableOptions& options);

// Classes and groups named in the lessons of the current week ({id, name, kind}, first
// occurrence wins, in order of appearance).
Json classesFromTimetableReply(const Json& data);
Json teacherClassesFromTimetable(ServiceSession& session, CivilDateTime now);

}  // namespace kavel::services
