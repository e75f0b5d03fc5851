#pragma once
// "PageEmploiDuTemps" of the simulated school: the week pattern as Pronote's lesson entries,
// with each lesson's diary state taken from the diary written so far.
#include <memory>

#include "sim/functions.h"
#include "sim/week_pattern.h"

namespace kavel::sim {

void registerTimetableFunctions(FunctionRegistry& registry, std::shared_ptr<TeacherState> state);

}  // namespace kavel::sim
