#pragma once
// The local functions of the teacher services: what the page's data access calls on the
// desktop. Each works on the current account's session and caches, and returns plain
// records (date-times as "dd/mm/yyyy HH:MM", no `cache` or `possessions` members).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/json.h"
#include "services/caches.h"
#include "services/service_session.h"

namespace kavel::services {

// The current account as the services see it.
struct ServiceContext {
  std::shared_ptr<ServiceSession> session;
  std::shared_ptr<AccountCaches> caches;
  std::function<CivilDateTime()> now;  // the school's wall clock
};
// Gives the current account; throws NoActiveSessionError "Pas de session Pronote active" without
// one.
using ContextProvider = std::function<ServiceContext()>;

// The machine's wall clock as a civil date-time.
CivilDateTime wallClockNow();

// Failure of a local function with a French text for the page.
Error serviceError(const std::string& message);

// ---- Classes, services, students, periods ----
// Callers hold caches->grades.mutex around the ensure... helpers. A failed read of a class's
// services or students is passed on and not kept, so the next call asks the school again.
Json ensureClassesCache(const ServiceContext& ctx);
Json ensureServicesCache(const ServiceContext& ctx, const Json& classRef, const Period& period);
Json ensureStudentsCache(const ServiceContext& ctx, const Json& classRef, const Period& period);
Period resolvePeriod(const ServiceContext& ctx, const std::optional<std::string>& name);

Json fetchTimetable(const ServiceContext& ctx, const std::optional<std::string>& date);
// The same week as an iCalendar text (services/ics.h).
std::string exportTimetableIcs(const ServiceContext& ctx, const std::optional<std::string>& date);
Json fetchClasses(const ServiceContext& ctx);
Json fetchPeriods(const ServiceContext& ctx);
Json fetchServices(const ServiceContext& ctx, const std::string& classKey,
                   const std::optional<std::string>& period);
Json fetchStudents(const ServiceContext& ctx, const std::string& classKey,
                   const std::optional<std::string>& period);
Json fetchGrades(const ServiceContext& ctx, const std::string& classKey,
                 const std::optional<std::string>& service,
                 const std::optional<std::string>& period);
Json fetchBulletin(const ServiceContext& ctx, const std::string& student,
                   const std::string& classKey, const std::optional<std::string>& period);

// ---- Class diary ----
Json cahierLoad(const ServiceContext& ctx, const std::string& courseId, long long week);
Json cahierSave(const ServiceContext& ctx, const Json& request);
Json fetchResourceById(const ServiceContext& ctx, const std::string& id);
Json fetchResourceHomework(const ServiceContext& ctx, const std::string& id);
Json fetchResources(const ServiceContext& ctx, const std::optional<std::string>& from,
                    const std::optional<std::string>& to);

// ---- Attendance ----
Json fetchAttendanceSheet(const ServiceContext& ctx, const std::string& courseId,
                          const std::string& day);
// `request.date` is a yyyy-mm-dd day; the week number is computed here.
void saveAttendanceSheet(const ServiceContext& ctx, const Json& request);

// ---- Messaging ----
Json fetchDiscussionsList(const ServiceContext& ctx);
Json fetchDiscussionMessagesByIndex(const ServiceContext& ctx, long long index,
                                    bool markAsRead = true);
void sendDiscussionMessageByIndex(const ServiceContext& ctx, long long index,
                                  const std::string& content);
Json fetchRecipients(const ServiceContext& ctx, int kind = 3);
void createNewDiscussion(const ServiceContext& ctx, const std::string& subject,
                         const std::string& content, const Json& recipients);
// The same two operations for a discussion designated by its participantsMessageID (a
// record the page got earlier; the cached record carries what Pronote needs).
Json fetchDiscussionDetail(const ServiceContext& ctx, const std::string& participantsMessageID,
                           bool markAsRead = true);
void sendDiscussionMessage(const ServiceContext& ctx, const std::string& participantsMessageID,
                           const std::string& content);

}  // namespace kavel::services
