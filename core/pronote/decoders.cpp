/*
 * Converts between Pronote's textual forms and the client's own types: dates, number ranges, page
 * names and attachment links. A date passes two checks, the character layout and then the
 * calendar, before decodePronoteDate returns it. decodeAttachment reads its entry through the
 * lenient json_read helpers and builds a file link from the session values in the envelope
 * context. Malformed dates throw, while unreadable range items are dropped. The one value kept
 * between calls is the cached century used for two-digit years.
 */
#include "pronote/decoders.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <optional>

#include "pronote/crypto.h"
#include "pronote/errors.h"
#include "pronote/json_read.h"

namespace kavel::pronote {
namespace {

std::string two(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

// Reads exactly `count` ASCII digits at `pos`. `out` is written on success alone, and since no
// sign is accepted the result is never negative.
bool digitsAt(std::string_view t, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > t.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
  }
  out = v;
  return true;
}

bool validCivil(const DateTime& d) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes kDays; 0 or 13 would read outside the table.
  if (d.month < 1 || d.month > 12 || d.day < 1) return false;
  bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
  // 2024 divides by 4 and not by 100, so its February gets 28 + 1 = 29 days; 1900 divides by 100
  // but not by 400 and stays at 28.
  int dim = kDays[d.month - 1] + (d.month == 2 && leap ? 1 : 0);
  return d.day <= dim && d.hour < 24 && d.minute < 60 && d.second < 60;
}

// First two digits of the current year, read once.
int currentCentury() {
  static const int century = DateTime::now().year / 100;
  return century;
}

}  // namespace

std::string pageNameOf(AccountKind kind) {
  switch (kind) {
    case AccountKind::STUDENT:
      return "eleve";
    case AccountKind::PARENT:
      return "parent";
    case AccountKind::TEACHER:
      return "professeur";
  }
  // Reached when `kind` holds a value outside the three cases, so a new account kind needs its own
  // case above.
  throw errors::unreachable("pageNameOf");
}

std::string DateTime::toPlainText() const {
  return two(day) + "/" + two(month) + "/" + std::to_string(year) + " " + two(hour) + ":" +
         two(minute);
}

// With a four-digit year this gives 19 characters, a layout decodePronoteDate reads back; the 16
// characters of toPlainText match none of its layouts.
std::string DateTime::toPronoteText() const {
  return two(day) + "/" + two(month) + "/" + std::to_string(year) + " " + two(hour) + ":" +
         two(minute) + ":" + two(second);
}

DateTime DateTime::now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm_year counts from 1900 and tm_mon from 0: 125 and 0 become year 2025, month 1. The fields
  // are local time.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

DateTime decodePronoteDate(std::string_view t) {
  DateTime d;
  bool ok = false;
  // The length test must come first because t[2] and t[5] are read directly. The exact length then
  // selects the layout: 10, 19 or 14 characters.
  if (t.size() >= 8 && t[2] == '/' && t[5] == '/' && digitsAt(t, 0, 2, d.day) &&
      digitsAt(t, 3, 2, d.month)) {
    if (t.size() == 10 && digitsAt(t, 6, 4, d.year)) {
      ok = true;
    } else if (t.size() == 19 && digitsAt(t, 6, 4, d.year) && t[10] == ' ' && t[13] == ':' &&
               t[16] == ':' && digitsAt(t, 11, 2, d.hour) && digitsAt(t, 14, 2, d.minute) &&
               digitsAt(t, 17, 2, d.second)) {
      ok = true;
    } else if (t.size() == 14 && t[8] == ' ' && t[11] == 'h' && digitsAt(t, 6, 2, d.year) &&
               digitsAt(t, 9, 2, d.hour) && digitsAt(t, 12, 2, d.minute)) {
      // "05/03/24 08h30" yields year 24; if the current year is 2025 the century is 20, giving 24
      // + 20 * 100 = 2024.
      d.year += currentCentury() * 100;
      ok = true;
    }
  }
  if (!ok || !validCivil(d)) throw errors::unreachable("decodePronoteDate");
  return d;
}

std::vector<int> decodeRangeList(std::string_view text) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  std::vector<int> out;
  if (text.size() < 3 || text.front() != '[' || text.back() != ']') return out;
  std::string_view inner = text.substr(1, text.size() - 2);
  // Items that are not decimal integers are skipped.
  auto parseInt = [](std::string_view s) -> std::optional<int> {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // from_chars rejects a leading plus sign, so it is removed beforehand.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole item must be consumed: "12a" stops early and is skipped, as is a number too large
    // for int.
    if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
  };
  std::size_t start = 0;
  // `start` may equal the size after a trailing comma, as in "[1,]"; substr then returns an empty
  // item, which parseInt rejects.
  while (start <= inner.size()) {
    std::size_t comma = inner.find(',', start);
    std::string_view item = inner.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (auto dots = item.find(".."); dots != std::string_view::npos) {
      const auto from = parseInt(item.substr(0, dots));
      const auto to = parseInt(item.substr(dots + 2));
      if (from && to) {
        // Checked before the range is expanded, so a huge range costs no memory. The subtraction
        // is done in long long because the distance between two ints can overflow int. A reversed
        // range such as "5..1" adds nothing.
        if (static_cast<long long>(*to) - *from + static_cast<long long>(out.size()) > 100000)
          throw errors::unreachable("decodeRangeList");
        for (long long v = *from; v <= *to; ++v) out.push_back(static_cast<int>(v));
      }
    } else if (auto v = parseInt(item)) {
      out.push_back(*v);
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string encodeURIComponent(std::string_view text) {
  static constexpr std::string_view kKeep = "-_.!~*'()";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Bytes are taken as unsigned so that the shift below gives an index from 0 to 15: the UTF-8
  // bytes C3 A9 become "%C3%A9".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        kKeep.find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0f]);
    }
  }
  return out;
}

Attachment decodeAttachment(const Json& entry, const EnvelopeContext& ctx, const Json& extra) {
  Attachment a;
  a.name = jr::text(jr::find(entry, "L"));
  a.kind = static_cast<int>(jr::integer(jr::find(entry, "G")));
  a.id = jr::text(jr::find(entry, "N"));
  if (a.kind == AttachmentKind::Link) {
    const Json* url = jr::find(entry, "url");
    // A link entry without a textual url falls back to its name, and returns before any session
    // value is needed.
    a.url = url && url->is_string() ? url->get<std::string>() : a.name;
    return a;
  }
  Json link = Json::object();
  link["N"] = a.id;
  link["Actif"] = true;
  if (extra.is_object())
    for (const auto& [k, v] : extra.items()) link[k] = v;
  const std::string encrypted = aesEncrypt(toJsonText(link), ctx.aesKey, ctx.aesIV);
  a.url = ctx.url + "/FichiersExternes/" + encrypted + "/" + encodeURIComponent(a.name) +
          "?Session=" + std::to_string(ctx.sessionId);
  return a;
}

}  // namespace kavel::pronote
