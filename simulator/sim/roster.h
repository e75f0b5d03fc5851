#pragma once
// Classes and students of the simulated school, shared by the function modules (grades,
// attendance, messaging). The large class 5C (35 students) lives with the grades module,
// which is the only one that serves it.
#include <string>
#include <vector>

#include "common/json.h"
#include "sim/typed_values.h"

namespace kavel::sim {

inline const std::string kClass4B = "1#C4B", kClass4B1 = "1#C4B1", kClass3A = "1#C3A",
                         kGroupLatin = "1#G4BLAT";

struct Student {
  std::string id, name, classId, joined;  // joined: dd/mm of the school year's first year
};
// The students of 4B, 4B1 and 3A.
const std::vector<Student>& students();

// A Pronote list ({"_T": 24, "V": items}) and an entity {N, L, G}.
inline Json list(Json items) { return typed(24, std::move(items)); }
inline Json entity(const std::string& n, const std::string& l, int g) {
  return Json{{"N", n}, {"L", l}, {"G", g}};
}
// The `N` of an entity reference, or "" when it is none.
inline std::string classOf(const Json& ref) { return ref.is_object() ? ref.value("N", "") : ""; }

}  // namespace kavel::sim
