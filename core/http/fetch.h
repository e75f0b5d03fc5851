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

#include "common/error.h"

namespace kavel::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RawRequest {
  std::string url;
  std::optional<std::string> method;             // only exactly "POST" selects POST
  HeaderList headers;                            // added in order; repeats add values
  std::optional<std::string> body;               // sent as its UTF-8 bytes
  std::optional<std::uint32_t> maxRedirections;  // nullopt: 10; 0: none; n: at most n
  bool rawBody = false;          // keep the body's bytes as received (files), no text decoding
  bool freshConnection = false;  // on a kept client: open a new connection for this one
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
  // A new connection rather than the kept one: a request that must not be lost on a
  // connection that died unnoticed (a keep-alive after a network drop fails to connect, so it
  // provably never left).
  bool freshConnection = false;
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

// One HTTP exchange on a client of its own (no cookie store, no shared connection, verified
// TLS) within the deployment's network limits (connect and stall time, body size of its
// kind). Any status is a response; no answer at all throws Error{"HttpError"|"TimeoutError"|
// "ResponseTooLargeError", <clear text naming the URL>}.
RawResponse rawFetch(const RawRequest& request);

// True when a failure of a fetch is known to have happened before the request was sent
// (its extra member "requestSent" is false): the server cannot have seen it.
bool failedBeforeSending(const Error& failure);

class SessionClient;  // http/session_client.h

// Single-request Fetcher on a session's own client; puts the default user agent first when
// the request carries no User-Agent (any case).
Fetcher makeNativeFetcher(std::shared_ptr<SessionClient> client);

using CookieList = std::vector<std::pair<std::string, std::string>>;

// Fetcher with its own cookie jar (name -> value, insertion order, seeded with `initial`) that
// follows at most 10 redirections itself ("Too many redirects" beyond) over `underlying`.
Fetcher makeCookieFetcher(Fetcher underlying, CookieList initial = {});

}  // namespace kavel::http
