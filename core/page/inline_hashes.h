#pragma once
// Content-policy hashes of the inline <script> and <style> elements of an HTML page, computed
// when the assets are embedded. Each entry is a ready source expression: 'sha256-<base64>'.
#include <string>
#include <string_view>
#include <vector>

namespace kavel::page {

struct InlineHashes {
  std::vector<std::string> scripts;  // inline scripts (no src attribute)
  std::vector<std::string> styles;   // <style> elements
};

InlineHashes computeInlineHashes(std::string_view html);
// 'sha256-<base64 of SHA-256(content)>'
std::string sha256Source(std::string_view content);

}  // namespace kavel::page
