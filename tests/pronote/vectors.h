#pragma once
// Loads the known-answer vector files copied into tests/vectors.
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "common/json.h"

namespace kavel::test {

// Returns a reference that lives for the whole run, so `for (auto& c : loadVectors(f)["cases"])`
// never iterates over a destroyed temporary.
inline const Json& loadVectors(const std::string& file) {
  static std::mutex mutex;
  static std::map<std::string, Json> cache;
  std::lock_guard lock(mutex);
  auto it = cache.find(file);
  if (it != cache.end()) return it->second;
  std::ifstream in(std::string(KAVEL_VECTORS_DIR) + "/" + file);
  if (!in) throw std::runtime_error("missing vector file " + file);
  std::stringstream ss;
  ss << in.rdbuf();
  return cache.emplace(file, Json::parse(ss.str())).first->second;
}

}  // namespace kavel::test
