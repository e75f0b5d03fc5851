/*
 * Turns the text options of a simulated visit into a Scenario. A path segment is first split into
 * key and value pairs, and the pairs are then applied one by one over the defaults of the struct,
 * so an option that is left out keeps its default. Values are checked as they are read, and a bad
 * one throws ScenarioError instead of falling back to a default.
 */
#include "sim/scenario.h"

#include <charconv>

#include "common/error.h"

namespace kavel::sim {
namespace {

[[noreturn]] void bad(const std::string& message) { throw Error("ScenarioError", message); }

bool parseBool(const std::string& key, const std::string& v) {
  if (v == "1" || v == "true" || v == "yes" || v == "on") return true;
  if (v == "0" || v == "false" || v == "no" || v == "off") return false;
  bad("scenario option '" + key + "' expects 0 or 1, got '" + v + "'");
}

// The names sit around the point where newSwitchNames() changes: mid-last (2025.1.2) is just below
// it and new (2025.1.3) is the first version with the new names. The bare years are matched before
// parseVersion sees them, so 2024 means 2024.3.8.
pronote::Version parseBand(const std::string& v) {
  // Named bands pick a version inside the band; a full version is taken as it is.
  if (v == "old" || v == "2024") return {2024, 3, 8};
  if (v == "mid" || v == "middle") return {2024, 3, 9};
  if (v == "mid-last") return {2025, 1, 2};
  if (v == "new" || v == "2025") return {2025, 1, 3};
  if (v == "latest") return {2025, 2, 4};
  if (auto parsed = pronote::parseVersion(v)) return *parsed;
  bad("unknown band or version '" + v + "'");
}

std::vector<std::string> splitList(std::string_view text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  // Empty items are dropped, so "enc,,comp" gives two entries. The last item has no separator: end
  // becomes the text size, start passes it and the loop stops. For "enc,comp" start goes 0, 4, 9
  // against a size of 8.
  while (start <= text.size()) {
    size_t end = text.find(sep, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

FailKind parseFailKind(std::string_view n) {
  static const std::pair<std::string_view, FailKind> kinds[] = {
      {"none", FailKind::None},           {"noversion", FailKind::NoVersion},
      {"ip", FailKind::SuspendedIp},      {"closed", FailKind::Closed},
      {"busy", FailKind::Busy},           {"garbled", FailKind::Garbled},
      {"expired", FailKind::Expired},     {"ip-reply", FailKind::IpReply},
      {"pagedem", FailKind::PageMissing}, {"impossible", FailKind::Impossible},
      {"ratelimit", FailKind::RateLimit}, {"refused", FailKind::Refused},
      {"erreur", FailKind::Erreur},       {"erreur-empty", FailKind::ErreurEmpty},
  };
  for (const auto& [name, kind] : kinds)
    if (name == n) return kind;
  bad("unknown failure '" + std::string(n) + "'");
}

bool isPageFailure(FailKind kind) {
  switch (kind) {
    case FailKind::NoVersion:
    case FailKind::SuspendedIp:
    case FailKind::Closed:
    case FailKind::Busy:
    case FailKind::Garbled:
      return true;
    // None lands here together with the reply failures, so a false result alone does not mean that
    // a reply failure is staged. A new page failure must be added to the cases above, or it will
    // be given a reply target.
    default:
      return false;
  }
}

std::multimap<std::string, std::string> splitScenarioSegment(std::string_view segment) {
  std::multimap<std::string, std::string> out;
  for (const auto& item : splitList(segment, ';')) {
    auto eq = item.find('=');
    // A bare item works as a switch: "http;band=old" gives http=1 and band=old. Only the first
    // equals sign separates, so a value may contain others.
    if (eq == std::string::npos)
      out.emplace(item, "1");
    else
      out.emplace(item.substr(0, eq), item.substr(eq + 1));
  }
  return out;
}

Scenario parseScenario(const std::multimap<std::string, std::string>& options, bool strict) {
  Scenario s;
  // The multimap runs in key order, and equal keys keep their insertion order. For a repeated
  // single-valued option the last value wins, and "version" overrides "v", which overrides "band".
  for (const auto& [key, value] : options) {
    if (key == "band" || key == "v" || key == "version") {
      s.version = parseBand(value);
    } else if (key == "skip") {
      // Flags are only ever switched on here, so repeated skip options add up and "none" does not
      // undo an earlier "enc".
      for (const auto& item : splitList(value, ',')) {
        if (item == "enc")
          s.skipEncryption = true;
        else if (item == "comp")
          s.skipCompression = true;
        else if (item != "none")
          bad("skip expects enc, comp or none, got '" + item + "'");
      }
    } else if (key == "key") {
      if (value == "page")
        s.builtInKey = false;
      else if (value == "builtin")
        s.builtInKey = true;
      else
        bad("key expects page or builtin, got '" + value + "'");
    } else if (key == "http") {
      s.http = parseBool(key, value);
    } else if (key == "demo") {
      s.demo = parseBool(key, value);
    } else if (key == "quote") {
      if (value == "single")
        s.quote = QuoteStyle::Single;
      else if (value == "double")
        s.quote = QuoteStyle::Double;
      else if (value == "single-names")
        s.quote = QuoteStyle::SingleNames;
      else
        bad("quote expects single, double or single-names, got '" + value + "'");
    } else if (key == "switches") {
      if (value == "absent")
        s.writeFalseSwitches = false;
      else if (value == "false")
        s.writeFalseSwitches = true;
      else
        bad("switches expects absent or false, got '" + value + "'");
    } else if (key == "decoy") {
      s.decoySwitches = parseBool(key, value);
    } else if (key == "fail") {
      // "expired@*" splits into the kind and the target "*". Without an @, substr takes the whole
      // value, and a reply failure gets the default target below.
      auto at = value.find('@');
      s.fail = parseFailKind(std::string_view(value).substr(0, at));
      if (at != std::string::npos) {
        if (isPageFailure(s.fail)) bad("page failure '" + value + "' takes no @target");
        s.failTarget = value.substr(at + 1);
        if (s.failTarget.empty()) bad("empty failure target in '" + value + "'");
      } else if (!isPageFailure(s.fail) && s.fail != FailKind::None) {
        s.failTarget = "FonctionParametres";  // the first call of a session
      }
    } else if (key == "hang") {
      if (value.empty()) bad("hang expects page, a function name or *");
      s.hangTarget = value;
    } else if (key == "latin1") {
      if (value.empty()) bad("latin1 expects a function name or *");
      s.latin1Target = value;
    } else if (key == "params") {
      if (value == "nogeneral")
        s.paramsWithoutGeneral = true;
      else if (value == "periods-late")
        s.periodsOnSecondCall = true;
      else if (value != "full")
        bad("params expects full, nogeneral or periods-late, got '" + value + "'");
    } else if (key == "cas") {
      s.casActive = parseBool(key, value);
    } else if (key == "ent") {
      s.entPortal = parseBool(key, value);
    } else if (key == "delay") {
      int ms = 0;
      // from_chars stops at the first character that is not part of the number, so the end pointer
      // must be checked to refuse "100ms". Empty and overflowing values are caught through ec; the
      // upper limit is ten minutes.
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), ms);
      if (ec != std::errc() || p != value.data() + value.size() || ms < 0 || ms > 600000)
        bad("delay expects milliseconds, got '" + value + "'");
      s.delayMs = ms;
    } else if (strict) {
      // Only unknown keys depend on strict; a bad value of a known key throws either way.
      bad("unknown scenario option '" + key + "'");
    }
  }
  return s;
}

}  // namespace kavel::sim
