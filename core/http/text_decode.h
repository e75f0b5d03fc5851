#pragma once
// Turning an HTTP response body into text the way a browser does: charset parameter of the
// Content-Type, the WHATWG label table, byte-order-mark override, replacement of malformed
// sequences with U+FFFD. The result is always valid UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace kavel::http {

// Canonical WHATWG encoding name for a label ("latin1" -> "windows-1252"), matched after
// trimming ASCII whitespace and ignoring ASCII case; nullopt for an unknown label.
std::optional<std::string_view> encodingForLabel(std::string_view label);

// The charset parameter of a Content-Type value when the value parses as a media type
// ("text/html; charset=\"iso-8859-1\"" -> "iso-8859-1"); nullopt otherwise.
std::optional<std::string> charsetParameter(std::string_view contentType);

// Decodes `bytes` with the encoding named by a canonical WHATWG name (unknown names: UTF-8),
// without byte-order-mark handling.
std::string decodeWith(std::string_view encoding, std::string_view bytes);

// Full body decoding: the charset of `contentType` (nullopt or unusable: UTF-8), then a BOM
// at the start of `bytes` overrides it and is removed.
std::string decodeBody(std::string_view bytes, std::optional<std::string_view> contentType);

}  // namespace kavel::http
