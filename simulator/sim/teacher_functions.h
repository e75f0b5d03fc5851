#pragma once
// Teacher functions of the simulated school: timetable, class diary, attendance and messaging,
// with one fixed week pattern repeated every school week (classes, grades and report cards:
// sim/grade_functions.h).
// Writes (diary, attendance, messages, new discussions) are kept for the life of the server,
// so a write is visible on the next read.
#include "sim/functions.h"

namespace kavel::sim {

void registerTeacherFunctions(FunctionRegistry& registry);

}  // namespace kavel::sim
