/*
 * Turns a plain timetable record into one iCalendar text, appended line by line to a single
 * string. The export walks the items in their given order, while small helpers convert the dates,
 * choose the title and join the name lists. Text taken from the record is escaped first and folded
 * afterwards, because folding has to count the octets that are really written. An item whose start
 * or end can't be read stops the whole export with a ServiceError, so no partial calendar comes
 * back.
 */
#include "services/ics.h"

#include <regex>

#include "common/error.h"
#include "common/utc_stamp.h"
#include "services/values.h"

namespace kavel::services {
namespace {

// "05/01/2026 08:30" -> "20260105T083000"
std::string icsTime(const Json& value) {
  static const std::regex re(R"(^(\d{2})/(\d{2})/(\d{4}) (\d{2}):(\d{2})$)");
  std::smatch m;
  // A missing or non-text date becomes an empty text, which fails the pattern and ends in the same
  // error as a malformed one.
  const std::string text = value.is_string() ? value.get<std::string>() : "";
  if (!std::regex_match(text, m, re))
    throw Error("ServiceError", "Date de cours illisible pour l'export iCalendar : " + text);
  return m[3].str() + m[2].str() + m[1].str() + "T" + m[4].str() + m[5].str() + "00";
}

std::string escapeText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case ';':
        out += "\\;";
        break;
      case ',':
        out += "\\,";
        break;
      case '\n':
        out += "\\n";
        break;
      // Dropped so that a CRLF in a note yields one escaped line break, from its '\n' alone.
      case '\r':
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Content line folded at 75 octets without cutting a UTF-8 sequence, ended by CRLF.
void addLine(std::string& out, const std::string& line) {
  size_t start = 0, limit = 75;
  while (line.size() - start > limit) {
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to its first byte.
    // With a two-byte "é" at offsets 74 and 75, the cut goes from 75 to 74 and the whole letter
    // opens the next line.
    size_t cut = start + limit;
    while (cut > start && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.append(line, start, cut - start);
    out += "\r\n ";
    start = cut;
    limit = 74;  // the leading blank of a continuation line counts
  }
  out.append(line, start, std::string::npos);
  out += "\r\n";
}

std::string joined(const Json& list) {
  std::string out;
  if (!list.is_array()) return out;
  for (const auto& v : list) {
    if (!v.is_string() || v.get<std::string>().empty()) continue;
    if (!out.empty()) out += ", ";
    out += v.get<std::string>();
  }
  return out;
}

std::string summaryOf(const Json& item) {
  const std::string kind = textOr(item, "is");
  if (const Json* s = member(item, "subject"); s && !textOr(*s, "name").empty())
    return textOr(*s, "name");
  if (!textOr(item, "title").empty()) return textOr(item, "title");
  if (kind == "activity") return "Sortie pédagogique";
  if (kind == "detention") return "Retenue";
  return "Cours";
}

}  // namespace

std::string icsStampNow() { return utcStampNow(); }

std::string timetableToIcs(const Json& timetable, const std::string& stampUtc) {
  const Json items = timetable.is_array() ? timetable : listOf(timetable, "classes");
  std::string out;
  addLine(out, "BEGIN:VCALENDAR");
  addLine(out, "VERSION:2.0");
  addLine(out, "PRODID:-//Kavel//Emploi du temps//FR");
  addLine(out, "CALSCALE:GREGORIAN");
  for (const auto& item : items) {
    if (!item.is_object()) continue;
    const std::string start = icsTime(item.contains("startDate") ? item["startDate"] : Json());
    const std::string end = icsTime(item.contains("endDate") ? item["endDate"] : Json());
    addLine(out, "BEGIN:VEVENT");
    addLine(out, "UID:" + escapeText(textOr(item, "id")) + "-" + start + "@kavel");
    addLine(out, "DTSTAMP:" + stampUtc);
    addLine(out, "DTSTART:" + start);
    // Both texts have the fixed form yyyymmddThhmmss, so comparing them as text compares the
    // times. An end before the start is replaced by the start.
    addLine(out, "DTEND:" + (end < start ? start : end));
    addLine(out, "SUMMARY:" + escapeText(summaryOf(item)));
    if (std::string where = joined(item.value("classrooms", Json::array())); !where.empty())
      addLine(out, "LOCATION:" + escapeText(where));
    std::string description;
    // Parts are joined with a real line break, which escapeText later turns into "\n"; escaping
    // each part before joining would leave that break raw.
    auto addPart = [&](const std::string& part) {
      if (part.empty()) return;
      if (!description.empty()) description += "\n";
      description += part;
    };
    addPart(joined(item.value("groupNames", Json::array())));
    addPart(joined(item.value("teacherNames", Json::array())));
    addPart(joined(item.value("personalNames", Json::array())));
    addPart(textOr(item, "status"));
    addPart(textOr(item, "notes"));
    if (!description.empty()) addLine(out, "DESCRIPTION:" + escapeText(description));
    const bool canceled = textOr(item, "is") == "lesson" && boolOr(item, "canceled");
    addLine(out, std::string("STATUS:") + (canceled ? "CANCELLED" : "CONFIRMED"));
    addLine(out, "END:VEVENT");
  }
  addLine(out, "END:VCALENDAR");
  return out;
}

}  // namespace kavel::services
