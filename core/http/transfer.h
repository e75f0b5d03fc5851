#pragma once
// The single HTTP exchange behind rawFetch and SessionClient: request building, redirect
// policy, final-response header list and body decoding live here once.
#include <curl/curl.h>

#include <memory>

#include "http/fetch.h"

namespace kavel::http::detail {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// A fresh easy handle (libcurl initialised once per process); throws HttpError on failure.
CurlEasy newEasyHandle();

struct TransferLimits {
  long connectTimeoutMs = 0;  // 0: libcurl's default
  long totalTimeoutMs = 0;    // 0: none
};

// Runs `request` on `handle`. Every option is reset first; the handle's live connections and
// TLS sessions are kept, which is what makes a reused handle reuse its connection.
// Throws Error{"TimeoutError", ...} when a limit is reached, Error{"HttpError", ...} when no
// answer is obtained otherwise.
RawResponse perform(CURL* handle, const RawRequest& request, const TransferLimits& limits = {});

}  // namespace kavel::http::detail
