#pragma once
// Classes, services, students, grade pages and report cards of the simulated school: the small
// classes 4B, 4B1, 3A and the group "4B Latin", and the large class 5C (sim/large_class.h).
#include "sim/functions.h"

namespace kavel::sim {

// "listeClassesGroupes", "ListeServices", "ListeEleves", "PageNotes", "PageBulletins",
// "GenerationPDF".
void registerGradeFunctions(FunctionRegistry& registry);

}  // namespace kavel::sim
