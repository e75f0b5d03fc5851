/*
 * Case and white space rules work on code points: the text is decoded from UTF-8, changed or
 * filtered, then encoded again. Bytes that cannot be decoded come back as U+FFFD, so these
 * functions may alter malformed input. URL escaping skips the decoding and works byte by byte.
 */
#include "services/text.h"

#include <cstdint>
#include <vector>

namespace kavel::services {
namespace {

// The lead byte gives the sequence length. A bad lead byte or a sequence cut off by the end yields
// one U+FFFD and advances one byte, so the loop always moves on. Example: C3 89 gives 3 << 6 | 9 =
// 0xC9, "É".
std::vector<char32_t> decode(std::string_view s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

void encode(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

char32_t lower(char32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
  if (cp >= 0x100 && cp <= 0x137 && cp % 2 == 0) return cp + 1;
  // Capitals are odd in this range and even in the ones before and after, so the parity test has
  // to change with the range.
  if (cp >= 0x139 && cp <= 0x148 && cp % 2 == 1) return cp + 1;
  if (cp >= 0x14A && cp <= 0x177 && cp % 2 == 0) return cp + 1;
  if (cp == 0x178) return 0xFF;
  if (cp >= 0x179 && cp <= 0x17E && cp % 2 == 1) return cp + 1;
  return cp;
}

bool isSpace(char32_t cp) {
  return cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || cp == 0xA0 || cp == 0x2009 || cp == 0x202F ||
         cp == 0xFEFF || cp == 0x2028 || cp == 0x2029;
}

}  // namespace

std::string lowerCase(std::string_view text) {
  std::string out;
  for (char32_t cp : decode(text)) encode(out, lower(cp));
  return out;
}

std::string trim(std::string_view text) {
  auto cps = decode(text);
  size_t b = 0, e = cps.size();
  while (b < e && isSpace(cps[b])) ++b;
  while (e > b && isSpace(cps[e - 1])) --e;
  std::string out;
  for (size_t i = b; i < e; ++i) encode(out, cps[i]);
  return out;
}

std::string withoutSpaces(std::string_view text) {
  std::string out;
  for (char32_t cp : decode(text))
    if (!isSpace(cp)) encode(out, cp);
  return out;
}

std::string escapeUrl(std::string_view text) {
  // `%` is not in the kept set, so text that is already escaped is escaped again: "%20" becomes
  // "%2520". "é" becomes "%C3%A9", one escape per byte.
  static const std::string_view kept = ";,/?:@&=+$-_.!~*'()#";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        kept.find(char(c)) != std::string_view::npos) {
      out += char(c);
    } else {
      static const char* hex = "0123456789ABCDEF";
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace kavel::services
