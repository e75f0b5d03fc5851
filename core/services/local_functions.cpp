/*
 * Serves the page's requests for timetables, classes, grades, diary, attendance and messages,
 * using the session and caches of the given context. Class requests first resolve the class,
 * filling the class cache if it is empty, then read its services or students through lists cached
 * by class id. Functions that use the grade or discussion caches hold the matching mutex, because
 * the helpers below take no lock themselves. Opening or answering a discussion needs it to be in
 * the cache already, so the discussion list has to be fetched first. Names and ids that match
 * nothing end in a ServiceError with a French text.
 */
#include "services/local_functions.h"

#include <ctime>

#include "common/diagnostics.h"
#include "services/attendance.h"
#include "services/classes.h"
#include "services/diary.h"
#include "services/grades.h"
#include "services/ics.h"
#include "services/messaging.h"
#include "services/pending.h"
#include "services/plain_record.h"
#include "services/report_card.h"
#include "services/timetable.h"

namespace kavel::services {
namespace {
using Lock = std::lock_guard<std::mutex>;

std::string quoted(const std::string& what, const std::string& key) {
  return what + " \"" + key + "\" introuvable";
}

// Tries the key as an id and only then as a name, so an id match wins. The caller holds the grades
// mutex, since this may fill the class cache. It returns a copy that stays usable after the lock
// is released.
Json findClass(const ServiceContext& ctx, const std::string& classKey) {
  Json classes = ensureClassesCache(ctx);
  auto index = findClassById(classes, classKey);
  if (!index) index = findEntityByName(classes, classKey);
  if (!index) throw serviceError(quoted("Classe", classKey));
  return classes[*index];
}

// Throws a CommandError naming the argument, unlike the ServiceError used for things that can't be
// found.
CivilDateTime requireDay(const std::string& text, const char* argument) {
  auto day = parseIsoDay(text);
  if (!day)
    throw Error("CommandError",
                std::string("argument '") + argument + "' must be a yyyy-mm-dd day");
  return *day;
}

// Cuts the wall clock down to midnight, so the default day has the same form as one given as
// yyyy-mm-dd.
CivilDateTime today(const ServiceContext& ctx) {
  return std::chrono::floor<std::chrono::days>(ctx.now()) + std::chrono::seconds{0};
}

// The index is a position in the list as last fetched, so it may point to another discussion after
// a refresh. Negative values are refused before the cast to size_t, which would turn them into
// huge positions.
std::shared_ptr<Json> cachedDiscussionAt(DiscussionCache& cache, long long index) {
  if (index < 0 || index >= static_cast<long long>(cache.list.size()))
    throw serviceError("Discussion introuvable dans le cache");
  return cache.list[static_cast<size_t>(index)];
}

std::shared_ptr<Json> cachedDiscussionById(DiscussionCache& cache, const std::string& id) {
  auto it = cache.byId.find(id);
  if (it == cache.byId.end()) throw serviceError("Discussion introuvable dans le cache");
  return it->second;
}

// The discussion is taken as a shared pointer because sending refreshes the cache, which may drop
// its own reference to the record.
void sendOn(const ServiceContext& ctx, const std::shared_ptr<Json>& discussion,
            const std::string& content) {
  // Sending takes its button and default reply id from the loaded messages, so they are read first
  // if absent. Passing false keeps this preparatory read from asking to mark the discussion as
  // read.
  if (!member(*discussion, "messages")) discussionMessages(*ctx.session, *discussion, false);
  discussionSendMessage(*ctx.session, ctx.caches->discussions, discussion, content, false,
                        std::nullopt, ctx.now());
}
}  // namespace

CivilDateTime wallClockNow() { return toCivil(pronote::DateTime::now()); }

Error serviceError(const std::string& message) { return Error("ServiceError", message); }

// When no period can be resolved, the result is an empty Period rather than an error, so callers
// get no exception to react to here.
Period resolvePeriod(const ServiceContext& ctx, const std::optional<std::string>& name) {
  return services::resolvePeriod(ctx.session->facts().periods, name, ctx.now()).value_or(Period{});
}

// Fills the class list from the first source that gives one: the bootstrap, then the timetable,
// then the default grade page. A source that throws counts as one that found nothing, so this
// function doesn't report why the list is empty.
Json ensureClassesCache(const ServiceContext& ctx) {
  GradeCache& cache = ctx.caches->grades;
  // An empty list counts as not loaded, so a call that found no classes doesn't stop the next one
  // from trying all the sources again.
  if (!cache.classes.empty()) return cache.classes;
  ServiceSession& session = *ctx.session;
  const auto& periods = session.facts().periods;
  // Keeps only id, kind and name, in the reference form that later requests and lookups use,
  // whichever source the records came from.
  auto store = [&](const Json& records) {
    Json refs = Json::array();
    for (const auto& r : records)
      refs.push_back(entityRef(r["id"], r["kind"].get<long long>(), r["name"]));
    cache.classes = refs;
  };
  try {
    Json bootstrap = teacherClassesBootstrap(session);
    if (!bootstrap.empty()) {
      store(bootstrap);
      return cache.classes;
    }
  } catch (const std::exception&) {
  }
  try {
    Json fromTimetable = teacherClassesFromTimetable(session, ctx.now());
    if (!fromTimetable.empty()) {
      store(fromTimetable);
      if (!periods.empty()) {
        try {
          // The service needs some class to ask with, so the first one from the timetable is used.
          // Its answer replaces the stored list only if it is longer: 3 timetable classes give way
          // to 5, but not to another 3. A failure here leaves the timetable's list in place.
          const Json& first = fromTimetable[0];
          Json more = teacherClasses(
              session, entityRef(first["id"], first["kind"].get<long long>(), first["name"]),
              periods.front());
          if (more.size() > fromTimetable.size()) store(more);
        } catch (const std::exception&) {
        }
      }
      return cache.classes;
    }
  } catch (const std::exception&) {
  }
  // This last source needs a period to ask for, so an account without periods goes straight to the
  // empty list.
  if (!periods.empty()) {
    try {
      Json page = teacherGradesDefault(session, periods.front());
      if (!page["classes"].empty()) {
        store(page["classes"]);
        return cache.classes;
      }
    } catch (const std::exception&) {
    }
  }
  cache.classes = Json::array();
  return cache.classes;
}

// The list is stored only after a complete read. An empty list is stored too, so a class without
// services isn't asked about again, unlike the class list, where empty means not loaded. The
// caller holds the grades mutex.
Json ensureServicesCache(const ServiceContext& ctx, const Json& classRef, const Period& period) {
  GradeCache& cache = ctx.caches->grades;
  const std::string classId = textOr(classRef, "N");
  if (auto it = cache.services.find(classId); it != cache.services.end()) return it->second;
  Json refs = Json::array();
  try {
    for (const auto& s : teacherServices(*ctx.session, classRef, period))
      refs.push_back(entityRef(s["id"], 0, s["name"]));
  } catch (const std::exception& e) {
    // A time-out or an expired session says nothing about the class: nothing is kept, and the
    // caller hears of the failure instead of an empty list.
    diag(std::string("[Gradebook] ListeServices failed: ") + e.what());
    throw;
  }
  cache.services[classId] = refs;
  return refs;
}

// Works like ensureServicesCache, but keeps each student's own kind in the reference. fetchGrades
// can also replace an entry with the students found on a grade page.
Json ensureStudentsCache(const ServiceContext& ctx, const Json& classRef, const Period& period) {
  GradeCache& cache = ctx.caches->grades;
  const std::string classId = textOr(classRef, "N");
  if (auto it = cache.students.find(classId); it != cache.students.end()) return it->second;
  Json refs = Json::array();
  try {
    for (const auto& s : classStudents(*ctx.session, classRef, period))
      refs.push_back(entityRef(s["id"], s["kind"].get<long long>(), s["name"]));
  } catch (const std::exception& e) {
    diag(std::string("[Gradebook] ListeEleves failed: ") + e.what());  // not kept, as above
    throw;
  }
  cache.students[classId] = refs;
  return refs;
}

Json fetchTimetable(const ServiceContext& ctx, const std::optional<std::string>& date) {
  // The day only serves to choose its week: a Tuesday and the Thursday after it return the same
  // timetable. Without a date, the current week is used.
  const CivilDateTime reference = date ? requireDay(*date, "date") : ctx.now();
  const SessionFacts& facts = ctx.session->facts();
  Json record =
      timetableFromWeek(*ctx.session, translateToWeekNumber(reference, facts.firstMonday));
  // Rewrites the record in place, keeping canceled lessons, which the calendar export marks with
  // their own status. It has to run before toPlainRecord.
  parseTimetable(facts, record, {.withCanceledClasses = true, .withPlannedClasses = true});
  return toPlainRecord(record);
}

std::string exportTimetableIcs(const ServiceContext& ctx, const std::optional<std::string>& date) {
  return timetableToIcs(fetchTimetable(ctx, date), icsStampNow());
}

Json fetchClasses(const ServiceContext& ctx) {
  // The ensure... helper reads and may fill the shared cache, so the lock covers the whole call,
  // including any requests to the server.
  Lock lock(ctx.caches->grades.mutex);
  Json out = Json::array();
  for (const auto& c : ensureClassesCache(ctx))
    out.push_back(
        Json{{"id", textOr(c, "N")}, {"name", textOr(c, "L")}, {"kind", intOr(c, "G", 1)}});
  return out;
}

Json fetchPeriods(const ServiceContext& ctx) {
  return periodSummaries(ctx.session->facts().periods);
}

Json fetchServices(const ServiceContext& ctx, const std::string& classKey,
                   const std::optional<std::string>& period) {
  Lock lock(ctx.caches->grades.mutex);
  Json classRef = findClass(ctx, classKey);
  Json out = Json::array();
  for (const auto& s : ensureServicesCache(ctx, classRef, resolvePeriod(ctx, period)))
    out.push_back(Json{{"id", textOr(s, "N")}, {"name", textOr(s, "L")}});
  return out;
}

Json fetchStudents(const ServiceContext& ctx, const std::string& classKey,
                   const std::optional<std::string>& period) {
  Lock lock(ctx.caches->grades.mutex);
  Json classRef = findClass(ctx, classKey);
  Json out = Json::array();
  for (const auto& s : ensureStudentsCache(ctx, classRef, resolvePeriod(ctx, period)))
    out.push_back(
        Json{{"id", textOr(s, "N")}, {"name", textOr(s, "L")}, {"kind", intOr(s, "G", 4)}});
  return out;
}

// Resolves class, period and service in that order, since the service list belongs to a class. The
// service may be left out only when the class has exactly one. With none or several, the call
// fails rather than choosing for the user.
Json fetchGrades(const ServiceContext& ctx, const std::string& classKey,
                 const std::optional<std::string>& service,
                 const std::optional<std::string>& period) {
  GradeCache& cache = ctx.caches->grades;
  Lock lock(cache.mutex);
  Json classRef = findClass(ctx, classKey);
  const Period p = resolvePeriod(ctx, period);
  Json services = ensureServicesCache(ctx, classRef, p);
  Json serviceRef;
  if (service) {
    auto index = findEntityByName(services, *service);
    if (!index) throw serviceError(quoted("Service", *service));
    serviceRef = services[*index];
  } else if (services.size() == 1) {
    serviceRef = services[0];
  } else {
    throw serviceError("Paramètre service requis (plusieurs services disponibles)");
  }
  Json page = teacherGrades(*ctx.session, classRef, p, serviceRef);
  if (!page["classes"].empty() && cache.classes.empty()) {
    for (const auto& c : page["classes"])
      cache.classes.push_back(entityRef(c["id"], c["kind"].get<long long>(), c["name"]));
  }
  // The page already lists the students, so they replace the cached list and spare a later
  // request. They are stored with kind 4. A page without students leaves the cached list alone.
  if (!page["students"].empty()) {
    Json refs = Json::array();
    for (const auto& s : page["students"]) refs.push_back(entityRef(s["id"], 4, s["name"]));
    cache.students[textOr(classRef, "N")] = refs;
  }
  return toPlainRecord(page);
}

Json fetchBulletin(const ServiceContext& ctx, const std::string& student,
                   const std::string& classKey, const std::optional<std::string>& period) {
  Json classRef, studentRef;
  Period p;
  {
    // The lock covers only the lookups. The references and the period are copied out, so the
    // gradebook request below runs without blocking other users of the grade cache.
    Lock lock(ctx.caches->grades.mutex);
    classRef = findClass(ctx, classKey);
    p = resolvePeriod(ctx, period);
    Json students = ensureStudentsCache(ctx, classRef, p);
    auto index = findEntityByName(students, student);
    if (!index) throw serviceError(quoted("Élève", student));
    studentRef = students[*index];
  }
  return toPlainRecord(gradebook(*ctx.session, p, &studentRef, &classRef));
}

Json cahierLoad(const ServiceContext& ctx, const std::string& courseId, long long week) {
  return toPlainRecord(teacherCahierLoad(*ctx.session, courseId, week));
}

Json cahierSave(const ServiceContext& ctx, const Json& request) {
  // Runs before the save, so it has taken effect even if the save then throws.
  forgetPendingTasks(ctx);
  return teacherCahierSave(*ctx.session, request);
}

Json fetchResourceById(const ServiceContext& ctx, const std::string& id) {
  return toPlainRecord(resource(*ctx.session, id));
}

Json fetchResourceHomework(const ServiceContext& ctx, const std::string& id) {
  return toPlainRecord(resourceAssignments(*ctx.session, id));
}

Json fetchResources(const ServiceContext& ctx, const std::optional<std::string>& from,
                    const std::optional<std::string>& to) {
  // Without "to", the range is the single day "from", and without either it is today.
  const CivilDateTime first = from ? requireDay(*from, "from") : today(ctx);
  const CivilDateTime last = to ? requireDay(*to, "to") : first;
  const SessionFacts& facts = ctx.session->facts();
  const int firstWeek = translateToWeekNumber(first, facts.firstMonday);
  const int lastWeek = translateToWeekNumber(last, facts.firstMonday);
  Json resources = Json::array();
  // Reads whole weeks, since the two days only choose the first and last week number. From a
  // Wednesday to the following Monday, two weeks are read in full. If the last week comes before
  // the first, the loop doesn't run and the result is an empty array.
  for (int week = firstWeek; week <= lastWeek; ++week) {
    Json record = timetableFromWeek(*ctx.session, week);
    parseTimetable(facts, record, {.withCanceledClasses = false, .withPlannedClasses = true});
    for (const auto& item : record["classes"])
      if (!boolOr(item, "canceled")) resources.push_back(weekResourceFromItem(item));
  }
  return toPlainRecord(resources);
}

Json fetchAttendanceSheet(const ServiceContext& ctx, const std::string& courseId,
                          const std::string& day) {
  return toPlainRecord(teacherAttendanceSheet(*ctx.session, courseId, requireDay(day, "date")));
}

void saveAttendanceSheet(const ServiceContext& ctx, const Json& request) {
  // A missing or non-text date is handed on as an empty text, so requireDay deals with it instead
  // of the JSON library throwing a type error.
  const std::string dayText =
      request.is_object() && request.contains("date") && request["date"].is_string()
          ? request["date"].get<std::string>()
          : "";
  const CivilDateTime day = requireDay(dayText, "date");
  // The request is constant, so the week number goes into a copy, where it replaces any value the
  // caller sent. The date is checked before this point, so a refused day leaves the pending tasks
  // untouched.
  Json withWeek = request;
  withWeek["weekNumber"] = translateToWeekNumber(day, ctx.session->facts().firstMonday);
  forgetPendingTasks(ctx);
  teacherAttendanceSave(*ctx.session, withWeek, day);
}

Json fetchDiscussionsList(const ServiceContext& ctx) {
  // Held during the request as well, because discussions() both replaces the list and changes
  // cached records in place.
  Lock lock(ctx.caches->discussions.mutex);
  return toPlainRecord(discussions(*ctx.session, ctx.caches->discussions, ctx.now()));
}

Json fetchDiscussionMessagesByIndex(const ServiceContext& ctx, long long index, bool markAsRead) {
  Lock lock(ctx.caches->discussions.mutex);
  auto discussion = cachedDiscussionAt(ctx.caches->discussions, index);
  // The messages are also stored in the cached record, so a later send on it needn't read them
  // first.
  return toPlainRecord(discussionMessages(*ctx.session, *discussion, markAsRead));
}

void sendDiscussionMessageByIndex(const ServiceContext& ctx, long long index,
                                  const std::string& content) {
  Lock lock(ctx.caches->discussions.mutex);
  sendOn(ctx, cachedDiscussionAt(ctx.caches->discussions, index), content);
}

Json fetchRecipients(const ServiceContext& ctx, int kind) {
  return toPlainRecord(newDiscussionRecipients(*ctx.session, kind));
}

void createNewDiscussion(const ServiceContext& ctx, const std::string& subject,
                         const std::string& content, const Json& recipients) {
  // Anything but an array gives an empty recipient list. A missing id becomes an empty text and a
  // missing kind becomes null. Of the members set here, newDiscussionRequest reads only id and
  // kind.
  Json list = Json::array();
  if (recipients.is_array()) {
    for (const auto& r : recipients) {
      Json recipient = Json::object();
      recipient["id"] = r.contains("id") ? r["id"] : Json("");
      recipient["kind"] = r.contains("kind") ? r["kind"] : Json(nullptr);
      recipient["name"] = textOr(r, "name");
      recipient["isPrincipal"] = false;
      recipient["subjects"] = Json::array();
      list.push_back(std::move(recipient));
    }
  }
  newDiscussion(*ctx.session, subject, content, list);
}

// Looking up by id still finds the same discussion after a refresh has changed the order, which an
// index can't promise.
Json fetchDiscussionDetail(const ServiceContext& ctx, const std::string& participantsMessageID,
                           bool markAsRead) {
  Lock lock(ctx.caches->discussions.mutex);
  auto discussion = cachedDiscussionById(ctx.caches->discussions, participantsMessageID);
  return toPlainRecord(discussionMessages(*ctx.session, *discussion, markAsRead));
}

void sendDiscussionMessage(const ServiceContext& ctx, const std::string& participantsMessageID,
                           const std::string& content) {
  Lock lock(ctx.caches->discussions.mutex);
  sendOn(ctx, cachedDiscussionById(ctx.caches->discussions, participantsMessageID), content);
}

}  // namespace kavel::services
