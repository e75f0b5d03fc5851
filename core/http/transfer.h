#pragma once
// The single HTTP exchange behind rawFetch and SessionClient: request building, redirect
// policy, final-response header list and body decoding live here once.
#include <curl/curl.h>

#include <memory>

#include "common/config.h"
#include "http/fetch.h"

namespace kavel::http::detail {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// A fresh easy handle (libcurl initialised once per process); throws HttpError on failure.
CurlEasy newEasyHandle();

struct TransferLimits {
  long connectTimeoutMs = 0;     // 0: libcurl's default
  long stallTimeoutSeconds = 0;  // 0: none; else no byte moving for that long fails
  long long maxBodyBytes = 0;    // 0: none; else a longer (decoded) body fails
};

// The limits of `config` for a request whose body is a file (`file`) or text.
TransferLimits transferLimits(const NetworkLimits& config, bool file);

// Runs `request` on `handle`. Every option is reset first; the handle's live connections and
// TLS sessions are kept, which is what makes a reused handle reuse its connection.
// Failures: Error{"TimeoutError", ...} when a time limit is reached, Error{
// "ResponseTooLargeError", ...} when the body passes its cap, Error{"HttpError", ...} when no
// answer is obtained otherwise. A failure that provably happened before the request left
// (name resolution, connection, TLS handshake) carries the extra member "requestSent": false.
RawResponse perform(CURL* handle, const RawRequest& request, const TransferLimits& limits = {});

// The deployment configuration's network limits, read once.
const NetworkLimits& configuredNetworkLimits();

}  // namespace kavel::http::detail
