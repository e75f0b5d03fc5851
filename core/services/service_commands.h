#pragma once
// The teacher services as native commands for the page and kavel-cli. Names are snake_case,
// arguments camelCase; each command runs on the current account (ContextProvider) and
// returns the plain record of its local function (null for writes without a result).
//
//   fetch_timetable {date?}                     fetch_classes {}          fetch_periods {}
//   export_timetable_ics {date?} (the week as an iCalendar text)
//   timetable_to_ics {timetable} (a fetch_timetable result as an iCalendar text)
//   fetch_services {classKey, period?}          fetch_students {classKey, period?}
//   fetch_grades {classKey, service?, period?}  fetch_bulletin {student, classKey, period?}
//   cahier_load {courseId, weekNumber}          cahier_save {request}
//   fetch_resource_by_id {id}                   fetch_resource_homework {id}
//   fetch_resources {from?, to?}
//   fetch_attendance_sheet {courseId, date}     save_attendance_sheet {sheet}
//   fetch_pending_tasks {} -> {pendingAttendance, pendingCahier} (services/pending.h)
//   fetch_discussions_list {}                   fetch_recipients {kind?}
//   fetch_discussion_messages_by_index {index, markAsRead?}
//   send_discussion_message_by_index {index, content}
//   fetch_discussion_detail {participantsMessageID, markAsRead?}
//   send_discussion_message {participantsMessageID, content}
//   create_new_discussion {subject, content, recipients}
//   resolve_period {name?}   ensure_classes_cache {}   ensure_services_cache {classKey, period?}
//   ensure_students_cache {classKey, period?}   find_class_by_id {list, id}
//   find_entity_by_name {list, name}
//   download_attachment {url} -> {name, contentType, size, base64} (a file of the school's server)
#include "bridge/command_table.h"
#include "services/local_functions.h"

namespace kavel::services {

void registerServiceCommands(CommandTable& table, ContextProvider current);

}  // namespace kavel::services

namespace kavel::session {
class SessionRegistry;
}

namespace kavel::services {

// The same commands on the registry's current entry (its session and caches).
void registerServiceCommands(CommandTable& table, session::SessionRegistry& registry);
// The registry's current entry as the services see it; throws NoActiveSessionError "Pas de session
// Pronote active".
ServiceContext currentContext(session::SessionRegistry& registry);

}  // namespace kavel::services
