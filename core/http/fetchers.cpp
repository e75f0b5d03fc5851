#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "common/error.h"
#include "http/fetch.h"
#include "http/session_client.h"

namespace kavel::http {
namespace {

bool isUserAgent(std::string_view name) {
  constexpr std::string_view kName = "user-agent";
  if (name.size() != kName.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != kName[i]) return false;
  }
  return true;
}

// The request as sent: the default user agent first when the caller gave none.
FetchRequest withUserAgent(const FetchRequest& request) {
  for (const auto& [name, value] : request.headers) {
    if (isUserAgent(name)) return request;
  }
  FetchRequest copy = request;
  copy.headers.insert(copy.headers.begin(), {"User-Agent", kDefaultUserAgent});
  return copy;
}

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// `location` resolved against `base` the way a browser follows a Location header.
std::string resolveLocation(const std::string& base, const std::string& location) {
  std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
  char* text = nullptr;
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) ||
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE) ||
      curl_url_get(url.get(), CURLUPART_URL, &text, 0) || !text) {
    throw Error("HttpError", "invalid redirect location from url (" + base + ")");
  }
  std::string resolved(text);
  curl_free(text);
  return resolved;
}

std::string trim(std::string_view s) {
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Session cookies by name, in the order they were first set. Domain, path, expiry and
// security attributes are not kept: the jar serves one Pronote server for one session.
class CookieJar {
 public:
  explicit CookieJar(CookieList initial) {
    for (auto& [name, value] : initial) set(std::move(name), std::move(value));
  }

  void set(std::string name, std::string value) {
    std::lock_guard lock(mutex_);
    for (auto& entry : entries_) {
      if (entry.first == name) {
        entry.second = std::move(value);
        return;
      }
    }
    entries_.emplace_back(std::move(name), std::move(value));
  }

  // "Set-Cookie" value: only the pair before the first ';' counts; a value without '=' or
  // with an empty name position is ignored.
  void store(std::string_view setCookie) {
    const std::string_view pair = setCookie.substr(0, setCookie.find(';'));
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos || eq < 1) return;
    set(trim(pair.substr(0, eq)), trim(pair.substr(eq + 1)));
  }

  // "a=1; b=2", or nullopt when the jar is empty.
  std::optional<std::string> header() const {
    std::lock_guard lock(mutex_);
    if (entries_.empty()) return std::nullopt;
    std::string text;
    for (const auto& [name, value] : entries_) {
      if (!text.empty()) text += "; ";
      text += name + "=" + value;
    }
    return text;
  }

 private:
  mutable std::mutex mutex_;
  CookieList entries_;
};

void setCookieHeader(FetchRequest& request, const std::string& cookies) {
  bool replaced = false;
  for (auto it = request.headers.begin(); it != request.headers.end();) {
    if (it->first != "Cookie") {
      ++it;
    } else if (!replaced) {
      it->second = cookies;
      replaced = true;
      ++it;
    } else {
      it = request.headers.erase(it);
    }
  }
  if (!replaced) request.headers.emplace_back("Cookie", cookies);
}

constexpr int kMaxRequests = 11;  // the first request and up to 10 redirections

// A redirection is followed after the first request reached the server, so whatever happens
// to it, the exchange as a whole was sent: its failure never says otherwise.
FetchResponse followRedirection(const Fetcher& underlying, const FetchRequest& request) {
  try {
    return underlying(withUserAgent(request));
  } catch (const Error& e) {
    if (!failedBeforeSending(e)) throw;
    Json extra = e.extra();
    extra.erase("requestSent");
    throw Error(e.name(), e.what(), std::move(extra));
  }
}

}  // namespace

Fetcher makeNativeFetcher(std::shared_ptr<SessionClient> client) {
  return [client = std::move(client)](const FetchRequest& request) {
    return client->fetch(withUserAgent(request));
  };
}

Fetcher makeCookieFetcher(Fetcher underlying, CookieList initial) {
  auto jar = std::make_shared<CookieJar>(std::move(initial));
  return [underlying = std::move(underlying), jar](const FetchRequest& original) {
    FetchRequest request = original;
    request.manualRedirect = true;
    for (int attempt = 1;; ++attempt) {
      if (auto cookies = jar->header()) setCookieHeader(request, *cookies);
      FetchResponse response = attempt == 1 ? underlying(withUserAgent(request))
                                            : followRedirection(underlying, request);
      for (const std::string& setCookie : response.getSetCookie()) jar->store(setCookie);
      if (response.status < 300 || response.status > 399) return response;
      const std::optional<std::string> location = response.get("location");
      if (!location) return response;
      if (attempt == kMaxRequests) throw Error("HttpError", "Too many redirects");
      FetchRequest next;
      next.url = resolveLocation(request.url, *location);
      next.method = "GET";
      next.manualRedirect = true;
      request = std::move(next);
    }
  };
}

}  // namespace kavel::http
