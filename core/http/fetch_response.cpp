/*
 * Looks up response headers by name, ignoring ASCII case, through one shared comparison.
 */
#include <string_view>

#include "http/fetch.h"

namespace kavel::http {
namespace {
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}
}  // namespace

std::optional<std::string> FetchResponse::get(const std::string& name) const {
  std::optional<std::string> joined;
  for (const auto& [n, v] : headers) {
    if (!sameName(n, name)) continue;
    // Testing the optional, not the text, keeps an empty first value: "" then "b" gives ", b".
    if (joined) {
      *joined += ", ";
      *joined += v;
    } else {
      joined = v;
    }
  }
  return joined;
}

// Values stay separate because a cookie's Expires date may itself hold a comma.
std::vector<std::string> FetchResponse::getSetCookie() const {
  std::vector<std::string> values;
  for (const auto& [n, v] : headers) {
    if (sameName(n, "set-cookie")) values.push_back(v);
  }
  return values;
}

}  // namespace kavel::http
