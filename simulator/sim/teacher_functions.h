#pragma once
// Teacher functions of the simulated school: timetable, classes, grades, report cards, class
// diary, attendance and messaging, with one fixed week pattern repeated every school week.
// Writes (diary, attendance, messages, new discussions) are kept for the life of the server,
// so a write is visible on the next read.
#include "sim/functions.h"

namespace kavel::sim {

void registerTeacherFunctions(FunctionRegistry& registry);

}  // namespace kavel::sim
