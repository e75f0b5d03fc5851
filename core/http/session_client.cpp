/*
 * Maps a session's FetchRequest onto the common RawRequest transfer and its response back.
 */
#include "http/session_client.h"

namespace kavel::http {

SessionClient::SessionClient(NetworkLimits limits)
    : limits_(limits), handle_(detail::newEasyHandle()) {}

FetchResponse SessionClient::fetch(const FetchRequest& request) {
  RawRequest raw;
  raw.url = request.url;
  raw.method = request.method;
  raw.headers = request.headers;
  // Content given with another method is dropped here.
  if (request.method == "POST") raw.body = request.content;
  if (request.manualRedirect) raw.maxRedirections = 0;
  raw.rawBody = request.rawBody;
  raw.freshConnection = request.freshConnection;

  RawResponse response;
  {
    // The single handle serves one transfer at a time, so concurrent callers wait here for the
    // whole exchange.
    std::lock_guard lock(mutex_);
    response = detail::perform(handle_.get(), raw, detail::transferLimits(limits_, raw.rawBody));
  }
  FetchResponse result;
  result.content = std::move(response.body);
  result.status = response.status;
  result.headers = std::move(response.headers);
  return result;
}

}  // namespace kavel::http
