#pragma once
// Small text rules shared by the teacher services (name matching, grade codes, labels).
#include <string>
#include <string_view>

namespace kavel::services {

// Lower case for ASCII and the Latin letters French names use (À-Þ, Latin Extended-A, Ÿ).
std::string lowerCase(std::string_view text);
// Removes leading and trailing white space (ASCII blanks and no-break spaces).
std::string trim(std::string_view text);
// Removes every white space character (ASCII blanks and no-break spaces).
std::string withoutSpaces(std::string_view text);
// Percent-encodes every byte that may not appear in a URL; reserved characters are kept.
std::string escapeUrl(std::string_view text);

}  // namespace kavel::services
