/*
 * Limits which addresses the page can fetch through the HTTP plug-in. A URL is parsed by curl into
 * scheme, host and explicit port, and the scope rules compare those parts, not the raw text. Hosts
 * are matched label by label against wildcard patterns built from the deployment configuration.
 * The registered command runs this check first and only then hands a reduced request to the
 * table's raw_fetch.
 */
#include "plugin_http.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace kavel::host {
namespace {

struct ParsedUrl {
  std::string scheme, host;
  std::optional<long> port;  // explicit port only
};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Returns nothing when curl rejects the URL or it lacks a scheme or host; the caller treats that
// as not allowed.
std::optional<ParsedUrl> parse(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> h(curl_url(), curl_url_cleanup);
  if (!h || curl_url_set(h.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto part = [&](CURLUPart p) -> std::optional<std::string> {
    char* v = nullptr;
    if (curl_url_get(h.get(), p, &v, 0) != CURLUE_OK || !v) return std::nullopt;
    std::string s(v);
    curl_free(v);
    return s;
  };
  ParsedUrl out;
  auto scheme = part(CURLUPART_SCHEME);
  auto host = part(CURLUPART_HOST);
  if (!scheme || !host) return std::nullopt;
  out.scheme = lower(*scheme);
  out.host = lower(*host);
  // "a.fr." names the same host as "a.fr"; left in place, the final dot would produce an empty
  // label, which hostMatches refuses.
  if (!out.host.empty() && out.host.back() == '.') out.host.pop_back();
  if (auto port = part(CURLUPART_PORT)) {
    try {
      out.port = std::stol(*port);
    } catch (...) {
      return std::nullopt;
    }
  }
  return out;
}

std::vector<std::string> labels(const std::string& host) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t dot = host.find('.', start);
    // At the last label dot is npos and the count is huge, so substr stops at the end of the
    // string. "a..b" yields an empty middle label.
    out.push_back(host.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return out;
}

// '*' inside one label matches any run of characters of that label.
bool labelMatches(const std::string& pattern, const std::string& label) {
  size_t star = pattern.find('*');
  if (star == std::string::npos) return pattern == label;
  const std::string head = pattern.substr(0, star), tail = pattern.substr(star + 1);
  if (tail.find('*') != std::string::npos) return false;  // one wildcard per label
  // The length test comes first: it stops head and tail from overlapping ("a*a" does not match
  // "a") and keeps the subtraction below from wrapping. The run may be empty, so "ac-*" matches
  // "ac-", but a lone "*" needs at least one character.
  return label.size() >= head.size() + tail.size() + (pattern == "*" ? 1 : 0) &&
         label.compare(0, head.size(), head) == 0 &&
         label.compare(label.size() - tail.size(), tail.size(), tail) == 0;
}

// Pattern host "*.ac-*.fr": a leading "*" label stands for one or more labels; the other
// labels match one label each.
bool hostMatches(const std::string& patternHost, const std::string& host) {
  auto p = labels(lower(patternHost));
  auto h = labels(host);
  for (auto& l : h)
    if (l.empty()) return false;
  bool leadingWildcard = !p.empty() && p.front() == "*";
  if (leadingWildcard) p.erase(p.begin());
  // With "*.ac-*.fr" two labels remain after the wildcard, so "x.ac-y.fr" (three) passes and
  // "ac-y.fr" (two) is refused.
  if (leadingWildcard ? h.size() <= p.size() : h.size() != p.size()) return false;
  // Aligns the pattern with the end of the host: three host labels against two pattern labels
  // start comparing at index 1.
  size_t offset = h.size() - p.size();
  for (size_t i = 0; i < p.size(); ++i)
    if (!labelMatches(p[i], h[offset + i])) return false;
  return true;
}

bool httpsDefaultPort(const ParsedUrl& u) {
  return u.scheme == "https" && (!u.port || *u.port == 443);
}

}  // namespace

bool isPluginFetchAllowed(const std::string& url, const DeploymentConfig& config) {
  auto u = parse(url);
  if (!u) return false;
  // The port must be written in the URL; plain HTTP without it falls through to the HTTPS test and
  // is refused.
  if (u->scheme == "http" && u->host == "127.0.0.1" && u->port && *u->port == 4000) return true;
  if (!httpsDefaultPort(*u)) return false;
  if (!config.pronoteHostingDomain.empty() &&
      hostMatches("*." + config.pronoteHostingDomain, u->host))
    return true;
  const std::string prefix = "https://";
  const std::string& pattern = config.educationAuthorityPattern;
  if (pattern.rfind(prefix, 0) == 0 && hostMatches(pattern.substr(prefix.size()), u->host))
    return true;
  return false;
}

void registerPluginHttpCommands(CommandTable& table, const DeploymentConfig& config) {
  // The table is captured by reference and must outlive the command; the configuration is copied.
  CommandFn fetchInScope = [&table, config](const Json& args) -> Json {
    const std::string url = requireString(args, "url");
    config.require("pronoteHostingDomain");
    config.require("educationAuthorityPattern");
    if (!isPluginFetchAllowed(url, config))
      throw Error("PermissionError", "url not allowed by the HTTP plug-in scope: " + url);
    const CommandFn* fetch = table.find("raw_fetch");
    if (!fetch) throw Error("CommandError", "the HTTP client is not available");
    Json request = Json::object();
    request["url"] = url;
    for (const char* k : {"method", "headers", "body"})
      if (args.contains(k)) request[k] = args[k];
    // Only the fields listed above are copied, so a maxRedirections sent by the page has no
    // effect.
    request["maxRedirections"] = 0;
    return (*fetch)(request);
  };
  table.add("plugin_http_fetch", std::move(fetchInScope), CommandLane::Network);
}

}  // namespace kavel::host
