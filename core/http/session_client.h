#pragma once
// The HTTP client of one Pronote session: one libcurl handle kept for the session's life, so
// its requests reuse the connection and the TLS session. It keeps no cookies (the session's
// cookie fetcher owns the jar) and bounds every request in time, so that a server that stops
// answering cannot hold the session's request queue forever.
#include <mutex>

#include "http/fetch.h"
#include "http/transfer.h"

namespace kavel::http {

class SessionClient {
 public:
  struct Timeouts {
    long connectMs = 15000;
    long totalMs = 60000;
  };

  SessionClient() : SessionClient(Timeouts{}) {}
  explicit SessionClient(Timeouts timeouts);
  SessionClient(const SessionClient&) = delete;
  SessionClient& operator=(const SessionClient&) = delete;

  // One request: "POST" sends `content`, every other method is a GET; redirections are
  // followed (at most 10) unless `manualRedirect`. A reached time limit throws
  // Error{"TimeoutError", ...} (the session should then be considered unusable); no answer
  // for another reason throws Error{"HttpError", ...}.
  FetchResponse fetch(const FetchRequest& request);

  const Timeouts& timeouts() const { return timeouts_; }

 private:
  Timeouts timeouts_;
  std::mutex mutex_;
  detail::CurlEasy handle_;
};

}  // namespace kavel::http
