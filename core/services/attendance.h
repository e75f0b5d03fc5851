#pragma once
// Attendance sheet ("feuille d'appel") of one lesson: reading it and saving a roll call.
#include <string>

#include "common/json.h"
#include "services/service_session.h"

namespace kavel::services {

inline constexpr int kTabAttendanceSheet = 113;

// A day as Pronote's typed date: {_T: 7, V: "9/3/2026 0:0:0"}.
Json typedDay(CivilDateTime day);

PronoteRequest attendanceSheetRequest(const SessionFacts& facts, const std::string& courseId,
                                      CivilDateTime day);
// The save request {courseId, date (civil day), weekNumber, appelFait, placeSaisieDebut,
// placeSaisieFin, students} as "SaisieAbsences".
PronoteRequest attendanceSaveRequest(const SessionFacts& facts, const Json& request,
                                     CivilDateTime day);

Json attendanceSheetFromReply(const Json& data);

Json teacherAttendanceSheet(ServiceSession& session, const std::string& courseId,
                            CivilDateTime day);
void teacherAttendanceSave(ServiceSession& session, const Json& request, CivilDateTime day);

}  // namespace kavel::services
