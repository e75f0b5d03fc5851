#pragma once
// Loads the known-answer vector files copied into tests/vectors.
#include <fstream>
#include <sstream>
#include <string>

#include "common/json.h"

namespace kavel::test {

inline Json loadVectors(const std::string& file) {
  std::ifstream in(std::string(KAVEL_VECTORS_DIR) + "/" + file);
  if (!in) throw std::runtime_error("missing vector file " + file);
  std::stringstream ss;
  ss << in.rdbuf();
  return Json::parse(ss.str());
}

}  // namespace kavel::test
