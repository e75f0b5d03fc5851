/*
 * Builds two lists of this week's started lessons: those whose roll call is reported as not done,
 * and those without a diary entry. fetchPendingTasks answers from the per-account cache while it
 * is recent and no save has come since; otherwise compute reads the timetable, filters it through
 * pendingCandidates and asks for attendance sheets one by one. The cache mutex is held for that
 * whole time, whereas forgetPendingTasks only moves an atomic counter, so a save does not wait for
 * a running computation.
 */
#include "services/pending.h"

#include <algorithm>
#include <string>

#include "common/diagnostics.h"
#include "services/attendance.h"
#include "services/classes.h"
#include "services/local_functions.h"
#include "services/plain_record.h"
#include "services/text.h"
#include "services/timetable.h"

namespace kavel::services {
namespace {

bool contains(const std::string& text, const char* word) {
  return text.find(word) != std::string::npos;
}

// The date and its space take eleven characters, so "03/09/2024 08:05" gives "08:05".
std::string hourMinute(CivilDateTime t) { return formatCivil(t).substr(11); }

std::string joined(const Json& list) {
  std::string out;
  if (!list.is_array()) return out;
  for (const auto& v : list) {
    if (!v.is_string()) continue;
    if (!out.empty()) out += ", ";
    out += v.get<std::string>();
  }
  return out;
}

// Failures that concern one lesson's sheet (Pronote refusing that page) skip the lesson;
// anything else (expired session, rate limit, network) fails the whole list.
bool concernsOneLesson(const Error& e) {
  return e.name() == "ServerSideError" || e.name() == "PageUnavailableError" ||
         e.name() == "AccessDeniedError";
}

Json compute(const ServiceContext& ctx) {
  ServiceSession& session = *ctx.session;
  const SessionFacts& facts = session.facts();
  const CivilDateTime now = ctx.now();
  Json record = timetableFromWeek(session, translateToWeekNumber(now, facts.firstMonday));
  parseTimetable(facts, record, {.withCanceledClasses = true, .withPlannedClasses = true});
  const Json candidates = pendingCandidates(record["classes"], now);

  // The diary check needs no request, so it covers every candidate, including those the sheet
  // bound leaves out below.
  Json cahier = Json::array();
  for (const auto& lesson : candidates)
    if (!member(lesson, "lessonResourceID")) cahier.push_back(pendingItem(lesson));

  // The latest lessons first when there are more than the bound allows.
  const size_t first = candidates.size() > static_cast<size_t>(kMaxPendingSheets)
                           ? candidates.size() - kMaxPendingSheets
                           : 0;
  // With 23 candidates and a bound of 20, first is 3 and the sheets at indexes 3 to 22 are read.
  if (first > 0)
    diag("[Pending] " + std::to_string(first) + " earlier lessons left unchecked this week");
  Json attendance = Json::array();
  if (first < candidates.size()) {
    try {
      // A failed navigation does not stop the work: the sheet requests still run, and their own
      // errors decide the outcome.
      session.send(navigationRequest(kTabAttendanceSheet));
    } catch (const std::exception&) {
    }
  }
  for (size_t i = first; i < candidates.size(); ++i) {
    const Json& lesson = candidates[i];
    // Cuts the start back to midnight, as the sheet is requested by day. The dereference relies on
    // pendingCandidates having kept only lessons with a readable start.
    const CivilDateTime day =
        std::chrono::floor<std::chrono::days>(*asDateTime(lesson["startDate"])) +
        std::chrono::seconds{0};
    try {
      PronoteReply reply = session.send(attendanceSheetRequest(facts, textOr(lesson, "id"), day));
      // An empty optional does not equal false, so a sheet that does not tell is left out rather
      // than listed as pending.
      if (rollCallMarked(reply.data) == false) attendance.push_back(pendingItem(lesson));
    } catch (const Error& e) {
      if (!concernsOneLesson(e)) throw;
    }
  }
  return Json{{"pendingAttendance", std::move(attendance)}, {"pendingCahier", std::move(cahier)}};
}

}  // namespace

bool isWorkableLesson(const Json& item) {
  if (textOr(item, "is") != "lesson") return false;
  if (boolOr(item, "canceled") || boolOr(item, "exempted")) return false;
  const std::string status = lowerCase(textOr(item, "status"));
  // Stems match several endings in the lowercased status: "annul" is found in both "annulé" and
  // "annulée".
  if (contains(status, "annul") || contains(status, "absent") || contains(status, "supprim"))
    return false;
  const long long kind = intOr(item, "kind");
  return kind != 1 && kind != 3 && kind != 4;
}

Json pendingCandidates(const Json& items, CivilDateTime now) {
  Json out = Json::array();
  if (!items.is_array()) return out;
  for (const auto& item : items) {
    if (!isWorkableLesson(item) || boolOr(item, "test")) continue;
    // A lesson starting exactly at `now` counts as started. One without a readable start is
    // dropped here, which the sort below and pendingItem depend on.
    auto start = asDateTime(item.contains("startDate") ? item["startDate"] : Json());
    if (start && *start <= now) out.push_back(item);
  }
  // Oldest first is required by compute, which cuts surplus lessons from the front; lessons with
  // equal starts keep their timetable order.
  std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
    return *asDateTime(a["startDate"]) < *asDateTime(b["startDate"]);
  });
  return out;
}

Json pendingItem(const Json& lesson) {
  const CivilDateTime start = *asDateTime(lesson["startDate"]);
  // Without a readable end the start is repeated, as in "08:00 - 08:00".
  const auto end = asDateTime(lesson.contains("endDate") ? lesson["endDate"] : Json());
  const Json* subject = member(lesson, "subject");
  return Json{{"id", textOr(lesson, "id")},
              {"startDate", formatCivil(start)},
              {"time", hourMinute(start) + " - " + hourMinute(end.value_or(start))},
              {"subject", subject ? textOr(*subject, "name") : ""},
              {"className", joined(lesson.value("groupNames", Json::array()))}};
}

std::optional<bool> rollCallMarked(const Json& sheetData) {
  for (const char* key : {"appelFait", "AppelFait"})
    if (const Json* v = member(sheetData, key); v && v->is_boolean()) return v->get<bool>();
  return std::nullopt;
}

Json fetchPendingTasks(const ServiceContext& ctx) {
  PendingCache& cache = ctx.caches->pending;
  std::lock_guard lock(cache.mutex);
  const CivilDateTime now = ctx.now();
  // Read before computing: if it is 4 here and a save moves it to 5 meanwhile, the result is
  // stored under 4 and the next call computes again.
  const unsigned generation = cache.generation.load();
  // The test against computedAt rejects a value from the future, which would otherwise stay fresh
  // after the clock is set back.
  if (cache.value && cache.valueGeneration == generation && now >= cache.computedAt &&
      now - cache.computedAt < std::chrono::seconds{kPendingCacheSeconds})
    return *cache.value;
  // If compute throws, the cache stays empty and the next call starts over.
  cache.value.reset();
  Json result = compute(ctx);
  cache.value = result;
  cache.computedAt = now;
  cache.valueGeneration = generation;  // a save during the computation makes it stale
  return result;
}

void forgetPendingTasks(const ServiceContext& ctx) { ++ctx.caches->pending.generation; }

}  // namespace kavel::services
