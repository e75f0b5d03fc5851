#pragma once
// The HTTP client of one Pronote session: one libcurl handle kept for the session's life, so
// its requests reuse the connection and the TLS session. It keeps no cookies (the session's
// cookie fetcher owns the jar) and bounds every request (connect time, stall time, body size),
// so that a server that stops answering cannot hold the session's request queue forever.
#include <mutex>

#include "common/config.h"
#include "http/fetch.h"
#include "http/transfer.h"

namespace kavel::http {

class SessionClient {
 public:
  // The deployment's limits.
  SessionClient() : SessionClient(detail::configuredNetworkLimits()) {}
  explicit SessionClient(NetworkLimits limits);
  SessionClient(const SessionClient&) = delete;
  SessionClient& operator=(const SessionClient&) = delete;

  // One request: "POST" sends `content`, every other method is a GET; redirections are
  // followed (at most 10) unless `manualRedirect`. `freshConnection` opens a new connection
  // instead of reusing the kept one. Failures are those of detail::perform (TimeoutError,
  // ResponseTooLargeError, HttpError; "requestSent": false when it never left).
  FetchResponse fetch(const FetchRequest& request);

  const NetworkLimits& limits() const { return limits_; }

 private:
  NetworkLimits limits_;
  std::mutex mutex_;
  detail::CurlEasy handle_;
};

}  // namespace kavel::http
