/*
 * Turns UTF-8 bytes into code points and back, and measures text the way JavaScript does. decode
 * is the strict half: one bad sequence rejects the whole text. encode and append do the reverse
 * without checking, so they expect valid code points. utf16Length builds on decode and falls back
 * to the byte count when it refuses.
 */
#pragma once
// Minimal UTF-8 helpers for the login challenge and name limits.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavel::pronote::utf8 {

// Code points of strictly valid UTF-8 text; nullopt on any malformed sequence.
inline std::optional<std::vector<char32_t>> decode(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
    // Rejects a stray continuation byte or a cut-off sequence before the loop below reads past the
    // end.
    if (len == 0 || i + len > s.size()) return std::nullopt;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xc0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (c & 0x3f);
    }
    // Smallest code point per sequence length, which bars overlong forms: C0 80 yields 0, below
    // 0x80, so it fails.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return std::nullopt;
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

// Takes cp unchecked; 0x20AC falls in the three-byte branch and gives E2 82 AC.
inline void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  }
}

inline std::string encode(const std::vector<char32_t>& cps) {
  std::string out;
  for (char32_t cp : cps) append(out, cp);
  return out;
}

// Length in UTF-16 code units (what JavaScript's length counts); invalid text counts bytes.
inline std::size_t utf16Length(std::string_view s) {
  auto cps = decode(s);
  if (!cps) return s.size();
  std::size_t n = 0;
  // Code points from 0x10000 up need a surrogate pair in UTF-16, so 0x1F600 adds 2.
  for (char32_t cp : *cps) n += cp >= 0x10000 ? 2 : 1;
  return n;
}

}  // namespace kavel::pronote::utf8
