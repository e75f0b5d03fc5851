/*
 * Encodes code points as UTF-8 and cleans up text on top of that encoder. printableText first runs
 * its input through replaceInvalidUtf8, then scans the result for control characters, so the scan
 * can rely on well-formed sequences. No state is kept between calls.
 */
#include "common/utf8_text.h"

namespace kavel {

// The size of cp picks one to four bytes: U+20AC is below 0x10000 and gives E2 82 AC. The value is
// not checked, so callers must pass a valid code point.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// WHATWG UTF-8 decoder: each maximal subpart of an ill-formed sequence becomes one U+FFFD.
std::string replaceInvalidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  char32_t cp = 0;
  int needed = 0, seen = 0;
  unsigned char lower = 0x80, upper = 0xBF;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      if (b <= 0x7F) {
        out.push_back(static_cast<char>(b));
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        // E0 and F0 raise the minimum of the second byte to shut out overlong forms; ED lowers the
        // maximum to shut out surrogates, and F4 to stop at U+10FFFF.
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2;
        cp = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3;
        cp = b & 0x07;
      } else {
        appendUtf8(out, kReplacementCharacter);
      }
      continue;
    }
    // E2 82 41 yields one U+FFFD and then 'A': 41 breaks the sequence and is read again as a first
    // byte.
    if (b < lower || b > upper) {
      cp = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      appendUtf8(out, kReplacementCharacter);
      --i;  // the byte starts over
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    if (++seen == needed) {
      appendUtf8(out, cp);
      cp = 0;
      needed = seen = 0;
    }
  }
  if (needed != 0) appendUtf8(out, kReplacementCharacter);
  return out;
}

std::string printableText(std::string_view text) {
  std::string valid = replaceInvalidUtf8(text);
  auto control = [&](std::size_t i) -> std::size_t {  // length of a control character at i
    const auto b = static_cast<unsigned char>(valid[i]);
    if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F) return 1;
    // In valid UTF-8 the byte after C2 is at least 0x80, so only the upper end of C1 needs a test.
    if (b == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) <= 0x9F)
      return 2;
    return 0;
  };
  std::size_t i = 0;
  while (i < valid.size() && control(i) == 0) ++i;
  if (i == valid.size()) return valid;
  std::string out = valid.substr(0, i);
  while (i < valid.size()) {
    if (const std::size_t n = control(i)) {
      appendUtf8(out, kReplacementCharacter);
      i += n;
    } else {
      out.push_back(valid[i++]);
    }
  }
  return out;
}

}  // namespace kavel
