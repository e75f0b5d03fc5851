#pragma once
// The one HTTP vocabulary of Kavel: raw_fetch (the page's command), the Pronote client's
// Fetcher contract and the simulated server's tests all speak these types.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kavel::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RawRequest {
  std::string url;
  std::optional<std::string> method;             // only exactly "POST" selects POST
  HeaderList headers;                            // added in order; repeats add values
  std::optional<std::string> body;               // sent as its UTF-8 bytes
  std::optional<std::uint32_t> maxRedirections;  // nullopt: 10; 0: none; n: at most n
  bool rawBody = false;  // keep the body's bytes as received (files), no text decoding
};

struct RawResponse {
  std::uint16_t status = 0;
  HeaderList headers;  // final response, in order, lower-case names, one entry per value
  std::string body;    // decoded to UTF-8 (the bytes as received when rawBody was asked)
};

// Fetcher contract of the Pronote client (one request, no redirect following unless asked).
struct FetchRequest {
  std::string url;
  std::string method = "GET";
  HeaderList headers;
  std::string content;  // sent only when method is "POST"
  bool manualRedirect = false;
  bool rawBody = false;  // the content is the body's bytes (a file), not decoded text
};

struct FetchResponse {
  std::string content;
  int status = 0;
  HeaderList headers;
  // All values named `name` (ASCII case-insensitive) joined with ", "; nullopt when none.
  std::optional<std::string> get(const std::string& name) const;
  std::vector<std::string> getSetCookie() const;
};

using Fetcher = std::function<FetchResponse(const FetchRequest&)>;

// User agent of Pronote's mobile app, sent when the caller gives none.
inline constexpr const char* kDefaultUserAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 19_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
    "Gecko) Mobile/15E148 PRONOTE Mobile APP Version/2.0.11";

// One HTTP exchange on a client of its own (no cookie store, no shared connection, no time
// limit, verified TLS). Any status is a response; no answer at all throws
// Error{"HttpError", <client error text>}.
RawResponse rawFetch(const RawRequest& request);

class SessionClient;  // http/session_client.h

// Single-request Fetcher on a session's own client; puts the default user agent first when
// the request carries no User-Agent (any case).
Fetcher makeNativeFetcher(std::shared_ptr<SessionClient> client);

using CookieList = std::vector<std::pair<std::string, std::string>>;

// Fetcher with its own cookie jar (name -> value, insertion order, seeded with `initial`) that
// follows at most 10 redirections itself ("Too many redirects" beyond) over `underlying`.
Fetcher makeCookieFetcher(Fetcher underlying, CookieList initial = {});

}  // namespace kavel::http
