#pragma once
// Text that is safe to carry and to show: valid UTF-8 (the WHATWG decoder's replacement of
// ill-formed sequences, as browsers do) and, for messages, no control characters.
#include <string>
#include <string_view>

namespace kavel {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends the UTF-8 form of the code point `cp`.
void appendUtf8(std::string& out, char32_t cp);

// `bytes` as valid UTF-8: each maximal subpart of an ill-formed sequence becomes one U+FFFD.
std::string replaceInvalidUtf8(std::string_view bytes);

// A message fit for a terminal, a log line or a JSON text: valid UTF-8, and every control
// character other than tab and line breaks (CR, LF) — C0, DEL, C1 — replaced with U+FFFD.
std::string printableText(std::string_view text);

}  // namespace kavel
