#pragma once
// The large class 5C of the simulated school: 35 students and one mathematics service with 30
// assessments in every period, for the gradebook's speed measurements and for tests that need
// a full table (absences, late arrival, several scales and coefficients, missing grades).
// Everything is derived from the student and assessment numbers, so every read gives the same
// values.
#include <chrono>
#include <string>

#include "common/json.h"

namespace kavel::sim {

inline const std::string kClass5C = "1#C5C";
inline const std::string kService5C = "7#S5CMATH";

// The "ListeEleves" and "ListeServices" data sections of 5C.
Json largeClassStudents();
Json largeClassServices();

// The "PageNotes" data section of 5C for `period` (the request's entity {N, G, L}); `firstMonday`
// is the school's first Monday, `teacher` the signed-in teacher's name.
Json largeClassGradePage(const Json& period, std::chrono::sys_days firstMonday,
                         const std::string& teacher);

// The "PageBulletins" subjects and general appreciation of a 5C student, or null when the
// student is not in 5C.
Json largeClassReportCard(const std::string& studentId, const std::string& teacher);

}  // namespace kavel::sim
