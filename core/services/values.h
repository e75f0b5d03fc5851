#pragma once
// Reading Pronote's loosely typed replies, and the civil date-time values that the teacher
// services keep inside their records until toPlainRecord writes them out.
//
// Pronote date-times are the school's wall-clock times: they are kept as civil date-times
// (no zone attached) and written unchanged, so a lesson at 08:30 stays 08:30 whatever zone
// the machine is set to.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "pronote/types.h"

namespace kavel::services {

using CivilDateTime = std::chrono::local_seconds;

// Builds a civil date-time (no range checks beyond those of std::chrono).
CivilDateTime civil(int year, unsigned month, unsigned day, int hour = 0, int minute = 0,
                    int second = 0);

// "dd/mm/yyyy HH:MM", the form every record leaves the services with.
std::string formatCivil(CivilDateTime t);
// "yyyy-mm-ddTHH:MM:SS" (used by the iCalendar export and diagnostics).
std::string formatIsoCivil(CivilDateTime t);
// Calendar day written yyyy-mm-dd, at midnight; nullopt when the text is not such a day.
std::optional<CivilDateTime> parseIsoDay(std::string_view text);
// Calendar day written d/m/yyyy (one or two digits for day and month), at midnight.
std::optional<CivilDateTime> parseSlashDay(std::string_view text);

// Date-times travel inside records as a JSON value of their own kind (a tagged binary
// value), so that no text or number coming from Pronote can ever be taken for one.
Json dateTimeJson(CivilDateTime t);
std::optional<CivilDateTime> asDateTime(const Json& value);

// ---- Member readers. All of them accept any JSON value and never throw. ----

// The member, or nullptr when `object` is no object or has no such member (null counts as
// absent).
const Json* member(const Json& object, std::string_view key);
// A typed value {_T, V} gives its V; anything else is returned as it is.
const Json& unwrapped(const Json& value);
// The unwrapped member when it is a list, otherwise an empty list.
Json listOf(const Json& object, std::string_view key);
// The member's V when it is a list (`X.V`), otherwise an empty list.
Json listOfV(const Json& object, std::string_view key);
// Member as text: texts as they are, numbers in decimal; `fallback` otherwise.
std::string textOr(const Json& object, std::string_view key, std::string_view fallback = "");
// Member as integer: integral numbers, and floating numbers truncated; `fallback` otherwise.
long long intOr(const Json& object, std::string_view key, long long fallback = 0);
// Member as boolean when it is one; `fallback` otherwise.
bool boolOr(const Json& object, std::string_view key, bool fallback = false);
// A JSON value read as text the same way as textOr.
std::optional<std::string> asText(const Json& value);

// The member at a path of keys (`at(x, {"cahierDeTextes", "V", "N"})`), or nullptr.
const Json* at(const Json& object, std::initializer_list<std::string_view> path);

}  // namespace kavel::services

namespace kavel::services {
// The leading decimal number of a text with its first comma read as a decimal point (what a
// browser's parseFloat gives); nullopt when the text starts with no number.
std::optional<double> leadingDecimal(std::string_view text);

// decodePronoteDate of the Pronote client applied to a reply value; anything that is not a
// decodable text fails with the client's UnreachableError.
CivilDateTime decodeDate(const Json& value);
// Conversions with the Pronote client's civil date-time record.
CivilDateTime toCivil(const pronote::DateTime& t);
pronote::DateTime toPronoteDateTime(CivilDateTime t);
}  // namespace kavel::services
