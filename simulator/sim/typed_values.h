#pragma once
// Values as the simulated school writes them in its replies: typed values {"_T", "V"} and
// range lists such as "[1,2,5]".
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"

namespace kavel::sim {

inline Json typed(int type, Json value) {
  Json j = Json::object();
  j["_T"] = type;
  j["V"] = std::move(value);
  return j;
}

inline std::string rangeList(const std::vector<int>& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(values[i]);
  }
  return out + "]";
}

}  // namespace kavel::sim
