#pragma once
// Teacher functions of the simulated school: timetable, class diary and attendance, with one
// fixed week pattern repeated every school week (classes, grades and report cards:
// sim/grade_functions.h; messaging: sim/messaging_functions.h).
// Writes (diary, attendance) are kept for the life of the server, so a write is visible on the
// next read.
#include "sim/functions.h"

namespace kavel::sim {

void registerTeacherFunctions(FunctionRegistry& registry);

}  // namespace kavel::sim
