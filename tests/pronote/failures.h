#pragma once
// What a call failed with, as text for assertions ("none" when it did not fail).
#include <functional>
#include <string>

#include "common/error.h"

namespace kavel::test {

inline std::string errorName(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.name();
  }
  return "none";
}

inline std::string errorNameAndMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.name() + ": " + e.what();
  }
  return "none";
}

}  // namespace kavel::test
