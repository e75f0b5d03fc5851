/*
 * Scans HTML for script and style elements and turns their inline text into SHA-256 source
 * expressions for a content policy. computeInlineHashes runs one scan per tag name; forEachElement
 * passes the attributes and text it cuts out to a callback, which hashes the text through
 * sha256Source. Hashes are listed in page order, and no state survives a call.
 */
#include "page/inline_hashes.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>

namespace kavel::page {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// True when the tag's attribute text has an attribute named `name` (case-insensitive).
bool hasAttribute(std::string_view attrs, std::string_view name) {
  std::string a = lower(attrs);
  size_t pos = 0;
  while ((pos = a.find(name, pos)) != std::string::npos) {
    // The name must stand alone: in "data-src=x" the match at offset 5 follows '-', so the search
    // moves on.
    bool startOk = pos == 0 || std::isspace(static_cast<unsigned char>(a[pos - 1]));
    size_t end = pos + name.size();
    bool endOk = end == a.size() || a[end] == '=' ||
                 std::isspace(static_cast<unsigned char>(a[end])) || a[end] == '/';
    if (startOk && endOk) return true;
    pos = end;
  }
  return false;
}

// Calls onElement(attributes, content) for every <tag ...>content</tag> of the page.
template <typename F>
void forEachElement(std::string_view html, std::string_view tag, F onElement) {
  // Lowering keeps the length, so offsets found in this copy also cut `html`, whose original case
  // the hash depends on.
  const std::string lowered = lower(html);
  const std::string open = "<" + std::string(tag);
  const std::string close = "</" + std::string(tag);
  size_t pos = 0;
  while ((pos = lowered.find(open, pos)) != std::string::npos) {
    size_t after = pos + open.size();
    if (after >= lowered.size()) break;
    char next = lowered[after];
    // Rejects longer names sharing the prefix, such as "<styles>" when looking for "style".
    if (!(std::isspace(static_cast<unsigned char>(next)) || next == '>' || next == '/')) {
      pos = after;
      continue;
    }
    size_t tagEnd = lowered.find('>', after);
    if (tagEnd == std::string::npos) break;
    size_t contentEnd = lowered.find(close, tagEnd + 1);
    if (contentEnd == std::string::npos) break;
    onElement(html.substr(after, tagEnd - after), html.substr(tagEnd + 1, contentEnd - tagEnd - 1));
    // Resuming after the closing tag keeps a "<script" inside a script's own text from counting as
    // another element.
    pos = contentEnd + close.size();
  }
}

}  // namespace

std::string sha256Source(std::string_view content) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest);
  // For 32 digest bytes this is 4 * 11 + 1 = 45: 44 base64 characters plus the terminating NUL,
  // which `n` leaves out.
  unsigned char b64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  int n = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n)) + "'";
}

InlineHashes computeInlineHashes(std::string_view html) {
  InlineHashes out;
  forEachElement(html, "script", [&](std::string_view attrs, std::string_view content) {
    if (!hasAttribute(attrs, "src") && !content.empty())
      out.scripts.push_back(sha256Source(content));
  });
  forEachElement(html, "style", [&](std::string_view, std::string_view content) {
    out.styles.push_back(sha256Source(content));
  });
  return out;
}

}  // namespace kavel::page
