#pragma once
// Grade page of one service of a class for one period, and the rules for reading and
// writing grade values.
//
// Special grade codes. Pronote writes a non-numeric grade as "|" followed by a code. Kavel
// uses one mapping everywhere (reading, statistics, entry) and it is the server's own:
//   "|1" absent ("Abs"), "|2" exempted ("Disp"), "|3" not graded ("N.Not", "Non noté"),
//   "|5" not returned ("N.Rdu", "Non rendu").
// specialGrade() and gradeEntryCode() below are the only places that know these codes.
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "services/service_session.h"

namespace kavel::services {

enum class SpecialGrade { Absent, Exempted, NotGraded, NotReturned };

// The code Pronote stores for a special grade ("|1", "|2", "|3", "|5").
std::string_view gradeCode(SpecialGrade kind);
// The special grade a stored value stands for: one of the codes, or (ignoring case and
// surrounding blanks) "Abs"/"Absent", "N.Not"/"Non noté", "N.Rdu"/"Non rendu".
std::optional<SpecialGrade> specialGrade(std::string_view value);
// Short label shown in place of the number ("Abs", "Disp", "N.Not", "N.Rdu").
std::string_view specialGradeLabel(SpecialGrade kind);
// Numeric reading (averages, statistics, charts); nullopt when the value has no number.
std::optional<double> numericGrade(std::string_view value);
// What a typed grade is sent as.
std::string encodeGradeEntry(std::string_view typed);
// Scale and coefficient as the assessment form sends them (20 -> "20,00").
std::string normalizeFormNumber(std::string_view typed);

// "PageNotes" for a class, period and service.
PronoteRequest gradesRequest(const Json& classRef, const Period& period, const Json& serviceRef);
// The reply's data section as a grade-page record (no period filtering, no _rawKeys).
Json gradePageFromReply(const Json& data);
Json emptyGradePage();

Json teacherGrades(ServiceSession& session, const Json& classRef, const Period& period,
                   const Json& serviceRef);
// Never fails on Pronote errors: tries three data sections, else the empty grade page.
Json teacherGradesDefault(ServiceSession& session, const Period& period);

}  // namespace kavel::services
