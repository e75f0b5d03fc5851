#pragma once
// Serving the embedded front end, shared by the desktop host and kavel-web: asset lookup with
// the single-page-application fallbacks, decompression, and the Content-Security-Policy of
// every page.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "page/asset_table.h"

namespace kavel::page {

// Where the page runs. In the desktop host it makes the Pronote, companion and development
// connections itself; served by kavel-web to a browser it talks to its own origin only (the
// web service does every Pronote call) and may not be framed by another site.
enum class PageSetting { Desktop, Browser };

// The attribute the entry page carries on its inline style element; replaced per load.
inline constexpr std::string_view kNoncePlaceholder = "__KAVEL_CSP_NONCE__";
inline constexpr std::string_view kEntryPage = "index.html";

// Lookup by path ("/timetable", "assets/app.js", "/"...): the path itself, then the path with
// ".html" appended, then "index.html". Query and fragment are ignored. nullptr when even the
// entry page is missing.
const EmbeddedAsset* findAsset(const AssetBundle& bundle, std::string_view requestPath);

// The asset's original bytes. Throws Error{"AssetError"} on a damaged stream.
std::string decompressAsset(const EmbeddedAsset& asset);

// The policy of every served page (one line, directives in their fixed order). On the desktop
// it needs the three non-local origins of the deployment configuration (throws ConfigError
// when missing).
std::string basePolicy(const DeploymentConfig& config, PageSetting setting = PageSetting::Desktop);
// The entry page's policy: the base policy with the inline hashes and the per-load nonce.
std::string entryPolicy(const DeploymentConfig& config, const AssetBundle& bundle,
                        const std::string& nonce, PageSetting setting = PageSetting::Desktop);
// 128 random bits, base64.
std::string newNonce();

struct ServedAsset {
  int status = 200;
  std::string contentType;
  std::string body;
  std::string contentSecurityPolicy;
};

// Everything the desktop's custom scheme or kavel-web answers for one request. `nonce` is
// called once per entry page load (injectable for tests).
ServedAsset serveAsset(const AssetBundle& bundle, const DeploymentConfig& config,
                       std::string_view requestPath,
                       const std::function<std::string()>& nonce = newNonce,
                       PageSetting setting = PageSetting::Desktop);

}  // namespace kavel::page
