#pragma once
// Defensive readers for Pronote replies: a missing member or a value of an unexpected type
// gives the default instead of undefined behaviour or an exception.
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/json.h"

namespace kavel::pronote::jr {

// Member `key` of an object, or nullptr.
inline const Json* find(const Json* j, std::string_view key) {
  if (!j || !j->is_object()) return nullptr;
  auto it = j->find(key);
  return it == j->end() ? nullptr : &*it;
}
inline const Json* find(const Json& j, std::string_view key) { return find(&j, key); }

// Nested members, e.g. at(j, {"General", "PremierLundi", "V"}).
inline const Json* at(const Json* j, std::initializer_list<std::string_view> keys) {
  for (auto k : keys) {
    j = find(j, k);
    if (!j) return nullptr;
  }
  return j;
}
inline const Json* at(const Json& j, std::initializer_list<std::string_view> keys) {
  return at(&j, keys);
}

// Element `i` of an array, or nullptr.
inline const Json* index(const Json* j, std::size_t i) {
  if (!j || !j->is_array() || i >= j->size()) return nullptr;
  return &(*j)[i];
}

// A list: the array itself, or the `V` array of a typed value; else nullptr.
inline const Json* list(const Json* j) {
  if (!j) return nullptr;
  if (j->is_array()) return j;
  if (const Json* v = find(j, "V"); v && v->is_array()) return v;
  return nullptr;
}

inline std::string text(const Json* j, std::string def = {}) {
  if (!j) return def;
  if (j->is_string()) return j->get<std::string>();
  if (j->is_number_integer()) return std::to_string(j->get<long long>());
  return def;
}

inline bool flag(const Json* j, bool def = false) {
  return j && j->is_boolean() ? j->get<bool>() : def;
}

inline long long integer(const Json* j, long long def = 0) {
  if (!j) return def;
  if (j->is_number_integer()) return j->get<long long>();
  if (j->is_number_float()) {
    double d = j->get<double>();
    if (std::isfinite(d) && std::fabs(d) < 9.0e18) return static_cast<long long>(d);
    return def;
  }
  if (j->is_string()) {
    // Leading decimal integer, like parseInt.
    const std::string s = j->get<std::string>();
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    std::size_t start = i;
    long long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 18)
      v = v * 10 + (s[i++] - '0');
    if (i == start) return def;
    return neg ? -v : v;
  }
  return def;
}

}  // namespace kavel::pronote::jr
