#include "http/transfer.h"

#include <mutex>
#include <string>
#include <string_view>

#include "common/error.h"
#include "http/text_decode.h"

namespace kavel::http::detail {
namespace {

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

bool tokenChar(char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool validHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!tokenChar(c)) return false;
  }
  return true;
}

// CR, LF and NUL would let a value start a header line of its own.
bool validHeaderValue(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool visibleAscii(std::string_view value) {
  for (char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if (b != '\t' && (b < 32 || b > 126)) return false;
  }
  return true;
}

std::string_view trimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The URL as the error texts show it: normalised when it parses ("http://h:1" ->
// "http://h:1/"), as given otherwise.
std::string displayUrl(const std::string& url) {
  std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return url;
  }
  char* text = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text) return url;
  std::string shown(text);
  curl_free(text);
  return shown;
}

[[noreturn]] void failRequest(const std::string& url, const std::string& reason,
                              const char* kind = "HttpError", Json extra = Json::object()) {
  throw Error(kind, "error sending request for url (" + displayUrl(url) + "): " + reason,
              std::move(extra));
}

// Header lines as libcurl hands them over: every response of a redirect chain (and any 1xx
// interim response) starts with its status line, so the list restarts there and ends up
// holding the final response's headers only.
struct HeaderCollector {
  HeaderList headers;
  std::string* body = nullptr;  // restarts with the headers: only the final body is kept

  void line(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.empty()) return;
    if (text.starts_with("HTTP/")) {
      headers.clear();
      if (body) body->clear();
      return;
    }
    if (text.front() == ' ' || text.front() == '\t') {
      // Obsolete line folding: the line continues the previous value.
      if (!headers.empty()) {
        std::string& value = headers.back().second;
        value += ' ';
        value += trimSpaces(text);
      }
      return;
    }
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view name = text.substr(0, colon);
    if (!validHeaderName(name)) return;  // not a header line a client can hand on
    std::string lowered(name);
    for (char& c : lowered) c = asciiLower(c);
    headers.emplace_back(std::move(lowered), std::string(trimSpaces(text.substr(colon + 1))));
  }
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  static_cast<HeaderCollector*>(user)->line(std::string_view(data, size * count));
  return size * count;
}

// The body as libcurl hands it over (already decoded from gzip/br), up to its cap: past it
// the transfer stops, so an endless or inflated body never takes more than the cap.
struct BodySink {
  std::string body;
  long long cap = 0;  // 0: none
  bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t n = size * count;
  if (sink->cap > 0 && sink->body.size() + n > static_cast<unsigned long long>(sink->cap)) {
    sink->tooLarge = true;
    return 0;  // libcurl stops with CURLE_WRITE_ERROR
  }
  sink->body.append(data, n);
  return n;
}

// Failures that leave before anything reaches the server: the request was never sent.
bool neverSent(CURL* h, CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      break;
    default:
      return false;
  }
  long redirects = 0;
  curl_off_t pretransfer = 0, connected = 0;
  curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
  curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected);
  if (redirects != 0 || pretransfer != 0) return false;
  // A time-out counts only when no connection was made at all.
  return rc != CURLE_OPERATION_TIMEDOUT || connected == 0;
}

}  // namespace

TransferLimits transferLimits(const NetworkLimits& config, bool file) {
  return {config.connectTimeoutMs, config.stallTimeoutSeconds,
          file ? config.maxFileBytes : config.maxTextBytes};
}

const NetworkLimits& configuredNetworkLimits() {
  static const NetworkLimits limits = loadDeploymentConfig().network;
  return limits;
}

CurlEasy newEasyHandle() {
  static std::once_flag once;
  static CURLcode globalInit = CURLE_OK;
  std::call_once(once, [] { globalInit = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (globalInit != CURLE_OK) {
    throw Error("HttpError",
                std::string("cannot build the HTTP client: ") + curl_easy_strerror(globalInit));
  }
  CurlEasy handle(curl_easy_init());
  if (!handle) throw Error("HttpError", "cannot build the HTTP client: out of memory");
  return handle;
}

RawResponse perform(CURL* h, const RawRequest& request, const TransferLimits& limits) {
  curl_easy_reset(h);

  // Headers in the caller's order; a repeated name gives a second line.
  Slist headerList;
  bool hasContentType = false, hasExpect = false;
  for (const auto& [name, value] : request.headers) {
    if (!validHeaderName(name)) failRequest(request.url, "invalid HTTP header name");
    if (!validHeaderValue(value)) {
      failRequest(request.url, "invalid HTTP header value for '" + name + "'");
    }
    hasContentType = hasContentType || equalsIgnoreCase(name, "Content-Type");
    hasExpect = hasExpect || equalsIgnoreCase(name, "Expect");
    // "Name;" is libcurl's spelling of a header with an empty value ("Name:" removes it).
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* grown = curl_slist_append(headerList.get(), line.c_str());
    if (!grown) failRequest(request.url, "out of memory");
    headerList.release();
    headerList.reset(grown);
  }

  const bool post = request.method && *request.method == "POST";
  const bool sendsBody = post || request.body.has_value();
  if (sendsBody) {
    // libcurl would otherwise add a form content type and an Expect handshake of its own.
    for (const char* suppressed :
         {hasContentType ? nullptr : "Content-Type:", hasExpect ? nullptr : "Expect:"}) {
      if (!suppressed) continue;
      curl_slist* grown = curl_slist_append(headerList.get(), suppressed);
      if (!grown) failRequest(request.url, "out of memory");
      headerList.release();
      headerList.reset(grown);
    }
  }

  char errorBuffer[CURL_ERROR_SIZE] = {0};
  BodySink sink;
  sink.cap = limits.maxBodyBytes;
  std::string& rawBody = sink.body;
  HeaderCollector collector;
  collector.body = &rawBody;

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (request.freshConnection) curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);

  const std::uint32_t maxRedirections = request.maxRedirections.value_or(10);
  if (maxRedirections == 0) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  } else {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(maxRedirections));
  }

  if (sendsBody) {
    const size_t bodySize = request.body ? request.body->size() : 0;
    static const char kEmpty[] = "";
    if (!post)
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
    else
      curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodySize));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body ? request.body->data() : kEmpty);
  }
  if (headerList) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());

  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &collector);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  if (limits.connectTimeoutMs > 0) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
  }
  if (limits.stallTimeoutSeconds > 0) {
    // Less than one byte per second over the whole window: nothing moves. No total limit, so
    // a long download that keeps moving on a slow link is never cut.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, limits.stallTimeoutSeconds);
  }

  const CURLcode rc = curl_easy_perform(h);
  // Nothing of this call may outlive it inside the handle.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);

  if (sink.tooLarge) {
    failRequest(
        request.url,
        "the reply is larger than the limit of " + std::to_string(limits.maxBodyBytes) + " bytes",
        "ResponseTooLargeError");
  }
  if (rc != CURLE_OK) {
    const bool notSent = neverSent(h, rc);
    std::string reason = curl_easy_strerror(rc);
    if (rc == CURLE_OPERATION_TIMEDOUT &&
        (notSent ? limits.connectTimeoutMs > 0 : limits.stallTimeoutSeconds > 0)) {
      reason = notSent ? "no connection within " + std::to_string(limits.connectTimeoutMs) + " ms"
                       : "no data from the server for " +
                             std::to_string(limits.stallTimeoutSeconds) + " s";
    } else if (errorBuffer[0] != '\0' && reason != errorBuffer) {
      reason += std::string(" (") + errorBuffer + ")";
    }
    failRequest(request.url, reason, rc == CURLE_OPERATION_TIMEDOUT ? "TimeoutError" : "HttpError",
                notSent ? Json{{"requestSent", false}} : Json::object());
  }

  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);

  RawResponse response;
  response.status = static_cast<std::uint16_t>(status);
  response.headers = std::move(collector.headers);
  std::optional<std::string_view> contentType;
  for (auto& [name, value] : response.headers) {
    if (!visibleAscii(value)) value.clear();
    if (!contentType && name == "content-type") contentType = value;
  }
  response.body = request.rawBody ? std::move(rawBody) : decodeBody(rawBody, contentType);
  return response;
}

}  // namespace kavel::http::detail
