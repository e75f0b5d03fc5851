/*
 * Turns Pronote's loose JSON into checked values and moves civil date-times between text, JSON and
 * the client's own record. The readers build on member, which folds "not an object", "no such key"
 * and null into one nullptr, so that each caller handles absence once. Date-times enter through
 * decodeDate or the day parsers, travel inside records as the tagged bytes of dateTimeJson, come
 * back through asDateTime and are written by the formatters. Nothing here keeps state between
 * calls apart from the compiled patterns.
 */
#include "services/values.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <regex>
#include <stdexcept>

#include "common/error.h"
#include "pronote/decoders.h"

namespace kavel::services {
namespace {
using namespace std::chrono;

// Subtype marking a civil date-time held as 8 bytes (seconds since 1970-01-01 00:00, civil).
constexpr std::uint64_t kDateTimeSubtype = 0x7d;

struct Fields {
  int year;
  unsigned month, day;
  long long hour, minute;
  long long second;
};

// floor rounds towards the past, so the rest stays within 0 to 86399 even before 1970: one second
// before the epoch is day -1 with 86399 seconds left, hence 23:59:59. For 08:30 the rest is 30600,
// which gives 30600 / 3600 = 8 and 510 % 60 = 30.
Fields fieldsOf(CivilDateTime t) {
  auto day = floor<days>(t);
  year_month_day ymd{day};
  auto rest = t - day;
  long long secs = rest.count();
  return {int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()),
          secs / 3600,     (secs / 60) % 60,      secs % 60};
}
}  // namespace

// Hours, minutes and seconds are added as durations, so hour 24 is midnight of the next day. A day
// past the end of a valid month rolls over too: 31 February 2023 becomes 3 March. Text from
// outside goes through validDay instead.
CivilDateTime civil(int year, unsigned month, unsigned day, int hour, int minute, int second) {
  return local_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} +
         hours{hour} + minutes{minute} + seconds{second};
}

std::string formatCivil(CivilDateTime t) { return toPronoteDateTime(t).toPlainText(); }

std::string formatIsoCivil(CivilDateTime t) {
  auto f = fieldsOf(t);
  char buf[64];  // room for any field value, so the compiler can prove nothing is cut
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld", f.year, f.month, f.day,
                f.hour, f.minute, f.second);
  return buf;
}

namespace {
// Unlike civil, refuses a day missing from the calendar: 29 February passes in 2024 and gives
// nullopt in 2023.
std::optional<CivilDateTime> validDay(int y, unsigned m, unsigned d) {
  year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
  if (!ymd.ok()) return std::nullopt;
  return local_days{ymd} + seconds{0};
}
}  // namespace

std::optional<CivilDateTime> parseIsoDay(std::string_view text) {
  static const std::regex re(R"(^(\d{4})-(\d{2})-(\d{2})$)");
  std::match_results<std::string_view::const_iterator> m;
  // The pattern bounds the digit counts, so the stoi calls below can neither fail nor overflow.
  if (!std::regex_match(text.begin(), text.end(), m, re)) return std::nullopt;
  return validDay(std::stoi(m[1].str()), unsigned(std::stoi(m[2].str())),
                  unsigned(std::stoi(m[3].str())));
}

std::optional<CivilDateTime> parseSlashDay(std::string_view text) {
  static const std::regex re(R"(^(\d{1,2})/(\d{1,2})/(\d{4})$)");
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(text.begin(), text.end(), m, re)) return std::nullopt;
  // The groups come day first: "5/9/2024" calls validDay(2024, 9, 5).
  return validDay(std::stoi(m[3].str()), unsigned(std::stoi(m[2].str())),
                  unsigned(std::stoi(m[1].str())));
}

Json dateTimeJson(CivilDateTime t) {
  // The unsigned cast keeps the bit pattern of times before 1970, which asDateTime casts back.
  // Bytes go lowest first: 256 seconds is stored as 0, 1 and six zeros.
  auto v = static_cast<std::uint64_t>(t.time_since_epoch().count());
  std::vector<std::uint8_t> bytes(8);
  for (int i = 0; i < 8; ++i) bytes[i] = std::uint8_t(v >> (8 * i));
  return Json::binary(std::move(bytes), kDateTimeSubtype);
}

std::optional<CivilDateTime> asDateTime(const Json& value) {
  if (!value.is_binary()) return std::nullopt;
  const auto& b = value.get_binary();
  // The size test must come before the loop, which reads eight bytes.
  if (!b.has_subtype() || b.subtype() != kDateTimeSubtype || b.size() != 8) return std::nullopt;
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= std::uint64_t(b[i]) << (8 * i);
  return CivilDateTime{seconds{static_cast<long long>(v)}};
}

// The result points into `object`, so it holds only while that value lives unchanged.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

const Json& unwrapped(const Json& value) {
  if (value.is_object()) {
    // Looks the key up directly, not through member, so a V of null is returned as null rather
    // than the wrapper.
    auto it = value.find("V");
    if (it != value.end()) return *it;
  }
  return value;
}

// Accepts both {"V": [...]} and a bare list, where listOfV gives an empty list for the bare one.
Json listOf(const Json& object, std::string_view key) {
  const Json* m = member(object, key);
  if (!m) return Json::array();
  const Json& v = unwrapped(*m);
  return v.is_array() ? v : Json::array();
}

Json listOfV(const Json& object, std::string_view key) {
  const Json* m = member(object, key);
  if (!m) return Json::array();
  const Json* v = member(*m, "V");
  return v && v->is_array() ? *v : Json::array();
}

std::optional<std::string> asText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  if (value.is_number()) return value.dump();
  return std::nullopt;
}

std::string textOr(const Json& object, std::string_view key, std::string_view fallback) {
  const Json* m = member(object, key);
  if (m) {
    if (auto t = asText(*m)) return *t;
  }
  return std::string(fallback);
}

long long intOr(const Json& object, std::string_view key, long long fallback) {
  const Json* m = member(object, key);
  if (!m || !m->is_number()) return fallback;
  // Tested first because is_number_integer also holds for unsigned values, and those above the
  // signed maximum must reach the fallback.
  if (m->is_number_unsigned()) {
    auto v = m->get<unsigned long long>();
    return v > static_cast<unsigned long long>(std::numeric_limits<long long>::max())
               ? fallback
               : static_cast<long long>(v);
  }
  if (m->is_number_integer()) return m->get<long long>();
  const double d = m->get<double>();
  // Out-of-range or not-a-number values from a hostile reply are no integers.
  if (!(d > -9.2e18 && d < 9.2e18)) return fallback;
  return static_cast<long long>(d);
}

bool boolOr(const Json& object, std::string_view key, bool fallback) {
  const Json* m = member(object, key);
  return m && m->is_boolean() ? m->get<bool>() : fallback;
}

// An empty path gives `object` itself; a null or a non-object on the way ends the walk with
// nullptr.
const Json* at(const Json& object, std::initializer_list<std::string_view> path) {
  const Json* cur = &object;
  for (auto key : path) {
    cur = member(*cur, key);
    if (!cur) return nullptr;
  }
  return cur;
}

}  // namespace kavel::services

namespace kavel::services {

std::optional<double> leadingDecimal(std::string_view text) {
  std::string s(text);
  if (auto comma = s.find(','); comma != std::string::npos) s[comma] = '.';
  static const std::regex leading(R"(^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?))");
  std::smatch m;
  // The pattern is anchored at the start and trailing text is ignored: "12,5/20" gives 12.5, and
  // "abs 3" gives nullopt.
  if (!std::regex_search(s, m, leading)) return std::nullopt;
  try {
    return std::stod(m[1].str());
  } catch (const std::out_of_range&) {
    return std::nullopt;  // beyond what a double holds
  }
}

CivilDateTime toCivil(const pronote::DateTime& t) {
  return civil(t.year, unsigned(t.month), unsigned(t.day), t.hour, t.minute, t.second);
}

pronote::DateTime toPronoteDateTime(CivilDateTime t) {
  auto f = fieldsOf(t);
  return {f.year, int(f.month), int(f.day), int(f.hour), int(f.minute), int(f.second)};
}

CivilDateTime decodeDate(const Json& value) {
  if (!value.is_string()) return toCivil(pronote::decodePronoteDate("\x01"));  // always throws
  return toCivil(pronote::decodePronoteDate(value.get<std::string>()));
}

}  // namespace kavel::services
