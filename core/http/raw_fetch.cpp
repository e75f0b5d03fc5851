#include "http/fetch.h"
#include "http/transfer.h"

namespace kavel::http {

RawResponse rawFetch(const RawRequest& request) {
  // A client of its own for every call: nothing (connection, cookie, TLS session) is carried
  // from one call to the next.
  detail::CurlEasy handle = detail::newEasyHandle();
  return detail::perform(
      handle.get(), request,
      detail::transferLimits(detail::configuredNetworkLimits(), request.rawBody));
}

bool failedBeforeSending(const Error& failure) {
  const Json& extra = failure.extra();
  auto it = extra.find("requestSent");
  return it != extra.end() && it->is_boolean() && !it->get<bool>();
}

}  // namespace kavel::http
