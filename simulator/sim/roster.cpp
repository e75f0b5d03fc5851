/*
 * Supplies the six fixed students, built on the first call; later calls return a reference to that
 * same read-only list.
 */
#include "sim/roster.h"

namespace kavel::sim {

const std::vector<Student>& students() {
  static const std::vector<Student> s = {
      {"4#E01", "ALBERT Zoé", kClass4B, ""},       {"4#E02", "BERNARD Lucas", kClass4B, ""},
      {"4#E03", "NOUVEAU Léo", kClass4B, "15/09"}, {"4#E11", "MARTIN Inès", kClass4B1, ""},
      {"4#E12", "PETIT Hugo", kClass4B1, ""},      {"4#E21", "ROUX Emma", kClass3A, ""},
  };
  return s;
}

}  // namespace kavel::sim
