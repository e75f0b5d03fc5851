/*
 * Maps command names to the teacher service functions. Each handler registered through `add` reads
 * its JSON arguments, calls its service with a context fetched at that moment, and turns the
 * result into JSON, or null for writes. Argument errors are thrown before the service function
 * runs. The `ensure_*` commands also hold the grades mutex while they use the caches. The last
 * three commands work on their arguments alone and never ask for a context.
 */
#include "services/service_commands.h"

#include "pronote/crypto.h"
#include "services/attachments.h"
#include "services/classes.h"
#include "services/ics.h"
#include "services/pending.h"
#include "services/plain_record.h"
#include "services/pronote_session.h"
#include "session/registry.h"

namespace kavel::services {
namespace {
// A null value counts as missing. The object test comes first, so the lookup by name runs only
// where the key is known to exist. The result refers into `args` and must not outlive it.
const Json& requireMember(const Json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || args[name].is_null())
    throw Error("CommandError", std::string("argument '") + name + "' is required");
  return args[name];
}
// An empty list passes; only the type is checked here, not the elements.
const Json& requireList(const Json& args, const char* name) {
  const Json& v = requireMember(args, name);
  if (!v.is_array())
    throw Error("CommandError", std::string("argument '") + name + "' must be a list");
  return v;
}
Json periodRecord(const Period& p) {
  return toPlainRecord(Json{{"id", p.id},
                            {"kind", p.kind},
                            {"name", p.name},
                            {"startDate", dateTimeJson(p.startDate)},
                            {"endDate", dateTimeJson(p.endDate)}});
}
// Tries `key` as an id first and as a name second, so a class whose id equals `key` wins over one
// that bears it as a name. Call it with the grades mutex held, as the commands below do, because
// it goes through ensureClassesCache. The result is a copy and stays valid after the local list is
// gone.
Json classRefFor(const ServiceContext& ctx, const std::string& key) {
  Json classes = ensureClassesCache(ctx);
  auto index = findClassById(classes, key);
  if (!index) index = findEntityByName(classes, key);
  if (!index) throw serviceError("Classe \"" + key + "\" introuvable");
  return classes[*index];
}
}  // namespace

void registerServiceCommands(CommandTable& table, ContextProvider current) {
  // The stored handler owns copies of `current` and `fn`, since it runs long after this function
  // has returned. `current()` is evaluated on each call and not at registration, so a command
  // follows a change of account.
  auto add = [&](const char* name, std::function<Json(const ServiceContext&, const Json&)> fn) {
    table.add(
        name, [current, fn = std::move(fn)](const Json& args) { return fn(current(), args); },
        CommandLane::Network);
  };

  add("fetch_timetable", [](const ServiceContext& ctx, const Json& a) {
    return fetchTimetable(ctx, optionalString(a, "date"));
  });
  add("export_timetable_ics", [](const ServiceContext& ctx, const Json& a) {
    return Json(exportTimetableIcs(ctx, optionalString(a, "date")));
  });
  add("fetch_classes", [](const ServiceContext& ctx, const Json&) { return fetchClasses(ctx); });
  add("fetch_periods", [](const ServiceContext& ctx, const Json&) { return fetchPeriods(ctx); });
  add("fetch_services", [](const ServiceContext& ctx, const Json& a) {
    return fetchServices(ctx, requireString(a, "classKey"), optionalString(a, "period"));
  });
  add("fetch_students", [](const ServiceContext& ctx, const Json& a) {
    return fetchStudents(ctx, requireString(a, "classKey"), optionalString(a, "period"));
  });
  add("fetch_grades", [](const ServiceContext& ctx, const Json& a) {
    return fetchGrades(ctx, requireString(a, "classKey"), optionalString(a, "service"),
                       optionalString(a, "period"));
  });
  add("fetch_bulletin", [](const ServiceContext& ctx, const Json& a) {
    // C++ leaves the order in which these arguments are read open, so when several are missing the
    // error may name any one of them.
    return fetchBulletin(ctx, requireString(a, "student"), requireString(a, "classKey"),
                         optionalString(a, "period"));
  });
  add("cahier_load", [](const ServiceContext& ctx, const Json& a) {
    return cahierLoad(ctx, requireString(a, "courseId"), requireInteger(a, "weekNumber"));
  });
  add("cahier_save", [](const ServiceContext& ctx, const Json& a) {
    return cahierSave(ctx, requireMember(a, "request"));
  });
  add("fetch_resource_by_id", [](const ServiceContext& ctx, const Json& a) {
    return fetchResourceById(ctx, requireString(a, "id"));
  });
  add("fetch_resource_homework", [](const ServiceContext& ctx, const Json& a) {
    return fetchResourceHomework(ctx, requireString(a, "id"));
  });
  add("fetch_resources", [](const ServiceContext& ctx, const Json& a) {
    return fetchResources(ctx, optionalString(a, "from"), optionalString(a, "to"));
  });
  // The file's bytes for the page (base64); the host's save_attachment writes it to disk.
  add("download_attachment", [](const ServiceContext& ctx, const Json& a) {
    AttachmentFile file = downloadAttachment(ctx, requireString(a, "url"));
    // `size` counts the raw bytes, not the encoded text: a 10-byte file gives size 10 and 16
    // base64 characters.
    return Json{{"name", file.name},
                {"contentType", file.contentType},
                {"size", file.bytes.size()},
                {"base64", pronote::base64Encode(file.bytes)}};
  });
  add("fetch_pending_tasks",
      [](const ServiceContext& ctx, const Json&) { return fetchPendingTasks(ctx); });
  add("fetch_attendance_sheet", [](const ServiceContext& ctx, const Json& a) {
    return fetchAttendanceSheet(ctx, requireString(a, "courseId"), requireString(a, "date"));
  });
  add("save_attendance_sheet", [](const ServiceContext& ctx, const Json& a) {
    saveAttendanceSheet(ctx, requireMember(a, "sheet"));
    // Reached only when the save did not throw, so a null result means that the call completed.
    return Json();
  });
  add("fetch_discussions_list",
      [](const ServiceContext& ctx, const Json&) { return fetchDiscussionsList(ctx); });
  add("fetch_discussion_messages_by_index", [](const ServiceContext& ctx, const Json& a) {
    // Without `markAsRead` the flag is true, so a caller that only wants to look must pass false
    // explicitly.
    return fetchDiscussionMessagesByIndex(ctx, requireInteger(a, "index"),
                                          optionalBool(a, "markAsRead", true));
  });
  add("send_discussion_message_by_index", [](const ServiceContext& ctx, const Json& a) {
    sendDiscussionMessageByIndex(ctx, requireInteger(a, "index"), requireString(a, "content"));
    return Json();
  });
  add("fetch_recipients", [](const ServiceContext& ctx, const Json& a) {
    return fetchRecipients(ctx, static_cast<int>(optionalInteger(a, "kind").value_or(3)));
  });
  add("create_new_discussion", [](const ServiceContext& ctx, const Json& a) {
    // The list check happens before anything is sent; an empty list gets through to
    // createNewDiscussion.
    createNewDiscussion(ctx, requireString(a, "subject"), requireString(a, "content"),
                        requireList(a, "recipients"));
    return Json();
  });
  add("fetch_discussion_detail", [](const ServiceContext& ctx, const Json& a) {
    return fetchDiscussionDetail(ctx, requireString(a, "participantsMessageID"),
                                 optionalBool(a, "markAsRead", true));
  });
  add("send_discussion_message", [](const ServiceContext& ctx, const Json& a) {
    sendDiscussionMessage(ctx, requireString(a, "participantsMessageID"),
                          requireString(a, "content"));
    return Json();
  });
  add("resolve_period", [](const ServiceContext& ctx, const Json& a) {
    // A session without periods answers null here, so resolvePeriod is called only when there is
    // at least one to choose from.
    if (ctx.session->facts().periods.empty()) return Json();
    return periodRecord(resolvePeriod(ctx, optionalString(a, "name")));
  });
  add("ensure_classes_cache", [](const ServiceContext& ctx, const Json&) {
    // The lock lasts until the handler returns, so ensureClassesCache runs entirely under it and
    // `ensure_*` commands on the same caches take turns.
    std::lock_guard lock(ctx.caches->grades.mutex);
    return ensureClassesCache(ctx);
  });
  add("ensure_services_cache", [](const ServiceContext& ctx, const Json& a) {
    // Lock before classRefFor, which already uses the class cache. Keeping the same lock for
    // ensureServicesCache means that no other holder of the mutex can change the caches between
    // the two steps.
    std::lock_guard lock(ctx.caches->grades.mutex);
    Json classRef = classRefFor(ctx, requireString(a, "classKey"));
    return ensureServicesCache(ctx, classRef, resolvePeriod(ctx, optionalString(a, "period")));
  });
  add("ensure_students_cache", [](const ServiceContext& ctx, const Json& a) {
    std::lock_guard lock(ctx.caches->grades.mutex);
    Json classRef = classRefFor(ctx, requireString(a, "classKey"));
    return ensureStudentsCache(ctx, classRef, resolvePeriod(ctx, optionalString(a, "period")));
  });
  // Pure helpers need no session.
  table.add("timetable_to_ics", [](const Json& a) {
    // Registered directly on the table and not through `add`, so `current()` is not called and the
    // command works with no account signed in.
    return Json(timetableToIcs(requireMember(a, "timetable"), icsStampNow()));
  });
  table.add("find_class_by_id", [](const Json& a) {
    const Json& list = requireList(a, "list");
    // The search yields an index into `list`; the element is copied out, and no match gives null
    // instead of an error.
    auto i = findClassById(list, requireString(a, "id"));
    return i ? list[*i] : Json();
  });
  table.add("find_entity_by_name", [](const Json& a) {
    const Json& list = requireList(a, "list");
    auto i = findEntityByName(list, requireString(a, "name"));
    return i ? list[*i] : Json();
  });
}

// Builds a new session adapter for each call, while the caches come from the registry entry, so
// cached data carries over from one command to the next.
ServiceContext currentContext(session::SessionRegistry& registry) {
  session::SessionEntry entry = registry.currentEntry();
  return {std::make_shared<PronoteServiceSession>(entry.session), entry.caches, wallClockNow};
}

void registerServiceCommands(CommandTable& table, session::SessionRegistry& registry) {
  // The lambda keeps a reference to `registry`, which must therefore outlive the handlers stored
  // in `table`.
  registerServiceCommands(table, [&registry] { return currentContext(registry); });
}

}  // namespace kavel::services
