#pragma once
// Class diary ("cahier de textes"): the diary sheet of one lesson in one week, its save, the
// published diary resource of a lesson, and the week listing of lessons as diary resources.
#include <string>

#include "common/json.h"
#include "services/service_session.h"

namespace kavel::services {

inline constexpr int kTabDiarySheet = 28;
inline constexpr int kTabResources = 89;

PronoteRequest diarySheetRequest(const std::string& courseId, long long week);
// The save request ({courseId, weekNumber, entries, uploadedFiles?}) as "SaisieCahierDeTextes".
PronoteRequest diarySaveRequest(const Json& saveRequest);
PronoteRequest diaryResourceRequest(const std::string& resourceId, bool forHomework);

Json diarySheetFromReply(const Json& data);
// {contentId?, homeworkId?} from the save reply.
Json saveReportFromReply(const PronoteReply& reply);
Json diaryResourceFromReply(ServiceSession& session, const Json& data);
Json assignmentsFromReply(ServiceSession& session, const Json& data);
// A timetable item (before plain conversion) as a week resource.
Json weekResourceFromItem(const Json& item);

Json teacherCahierLoad(ServiceSession& session, const std::string& courseId, long long week);
Json teacherCahierSave(ServiceSession& session, const Json& saveRequest);
Json resource(ServiceSession& session, const std::string& resourceId);
Json resourceAssignments(ServiceSession& session, const std::string& resourceId);

}  // namespace kavel::services
