#include "http/fetch.h"
#include "http/transfer.h"

namespace kavel::http {

RawResponse rawFetch(const RawRequest& request) {
  // A client of its own for every call: nothing (connection, cookie, TLS session) is carried
  // from one call to the next.
  detail::CurlEasy handle = detail::newEasyHandle();
  return detail::perform(handle.get(), request);
}

}  // namespace kavel::http
