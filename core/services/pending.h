#pragma once
// The teacher's work still to do this week, computed on the desktop from the timetable, the
// attendance sheets and the diary: lessons that have started, can be worked on (not canceled,
// exempted or cancelled by their status, not a kind without roll call) and are not tests,
// whose roll call is not marked done (`pendingAttendance`) or that have no diary entry
// (`pendingCahier`). Items have the companion's shape: {id, startDate, time, subject,
// className}, oldest first.
//
// Cost: one timetable read, then one "Navigation" and one sheet read per lesson to check,
// at most kMaxPendingSheets (the latest lessons), all in the session's queue. The result is
// kept per account for kPendingCacheSeconds, and dropped by a roll-call or diary save.
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

#include "common/json.h"
#include "services/values.h"

namespace kavel::services {

struct ServiceContext;

inline constexpr int kMaxPendingSheets = 20;
inline constexpr int kPendingCacheSeconds = 60;

struct PendingCache {
  std::mutex mutex;  // held for a whole computation: a second caller waits and reuses it
  std::optional<Json> value;
  CivilDateTime computedAt{};
  unsigned valueGeneration = 0;
  std::atomic<unsigned> generation{0};  // moved on by every save, even during a computation
};

// Whether the popover would let the teacher work on this timetable item (lessons only).
bool isWorkableLesson(const Json& item);
// The lessons of `items` (timetable record items) that may still need work at `now`.
Json pendingCandidates(const Json& items, CivilDateTime now);
// One pending item for a lesson: {id, startDate, time ("08:00 - 08:55"), subject, className}.
Json pendingItem(const Json& lesson);
// The roll-call mark of an attendance sheet reply (`appelFait`); nullopt when the reply does
// not tell, in which case the lesson is not listed.
std::optional<bool> rollCallMarked(const Json& sheetData);

Json fetchPendingTasks(const ServiceContext& ctx);
// After a save that may change the lists.
void forgetPendingTasks(const ServiceContext& ctx);

}  // namespace kavel::services
