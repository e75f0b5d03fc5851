#pragma once
// The request envelope of Pronote function calls, as pure functions of the session values:
// building a request (URL, body, headers) and opening a reply. The server-side mirror
// (opening a request, sealing a reply) is in envelope_server.h and uses the same rules.
#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "http/fetch.h"

namespace kavel::pronote {

// Server version (year, minor, patch), compared field by field.
struct Version {
  int year = 0;
  int minor = 0;
  int patch = 0;
  auto operator<=>(const Version&) const = default;
  std::string toString() const;
};
// "2025.1.3" -> {2025, 1, 3}; nullopt unless three dot-separated decimal numbers.
std::optional<Version> parseVersion(std::string_view text);

inline constexpr Version kVersion2024_3_9{2024, 3, 9};
inline constexpr Version kVersion2025_1_3{2025, 1, 3};

inline constexpr std::string_view kPronoteMobileUserAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 19_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
    "Gecko) Mobile/15E148 PRONOTE Mobile APP Version/2.0.11";

// Member names that change with the server version.
struct EnvelopeKeys {
  std::string data;       // payload data member
  std::string signature;  // payload signature member
  std::string session;    // envelope: session number
  std::string order;      // envelope: order number
  std::string name;       // envelope: function name
  std::string secured;    // envelope: secured payload
};
EnvelopeKeys envelopeKeysFor(const Version& version);

// Everything the envelope rules depend on (a projection of the session).
struct EnvelopeContext {
  std::string url;  // cleaned base URL, no trailing slash
  int accountKind = 0;
  long long sessionId = 0;
  std::string aesKey;  // key text (bytes); empty before login
  std::string aesIV;   // the 16 session IV bytes
  bool skipCompression = false;
  bool skipEncryption = false;
  Version version;
};

// Encrypted order number: the decimal text of `order`, encrypted with the session key and the
// empty IV when order is 1 (first request of a session), the session IV otherwise.
std::string encryptOrder(const EnvelopeContext& ctx, long long order);

struct SealedRequest {
  std::string url;             // full POST URL
  std::string path;            // URL path, for diagnostics
  std::string body;            // JSON text of the envelope
  http::HeaderList headers;    // Content-Type and the Pronote mobile User-Agent
  std::string securedPayload;  // JSON text of the secured payload member (for tests/diagnostics)
};

// Builds one request. `order` is the counter value the request carries (already advanced);
// `payload` null means an absent payload (serialised as empty text).
SealedRequest sealRequest(const EnvelopeContext& ctx, long long order,
                          std::string_view functionName, const Json* payload);

// Opens a reply text: checks "Erreur", takes the secured member, decrypts (session IV),
// inflates, parses and checks the signature's "Erreur". Every failure is classified by the
// raw reply text (SessionExpiredError, SuspendedIPError, PageUnavailableError,
// RateLimitedError, AccessDeniedError); unmatched failures are thrown unchanged
// (ServerSideError, or ProtocolError for an unreadable reply).
Json openReply(const EnvelopeContext& ctx, std::string_view replyText);

// Step shared by the reply opener and the start-page reader: the failure a reply text stands
// for, or nullopt when none of the known texts occurs.
std::optional<Error> classifyReplyText(std::string_view replyText);

// Compact JSON text as the wire format wants it: insertion order, raw UTF-8, no blanks.
// Invalid UTF-8 in strings is replaced (U+FFFD) instead of failing.
std::string toJsonText(const Json& value);

// Parses JSON text; throws kavel::Error "ProtocolError" when it is not JSON.
Json parseJsonText(std::string_view text);

}  // namespace kavel::pronote
