#pragma once
// Serving the embedded front end: asset lookup with the single-page-application fallbacks,
// decompression, and the Content-Security-Policy of every page.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_table.h"
#include "common/config.h"

namespace kavel::host {

// The attribute the entry page carries on its inline style element; replaced per load.
inline constexpr std::string_view kNoncePlaceholder = "__KAVEL_CSP_NONCE__";
inline constexpr std::string_view kEntryPage = "index.html";

// Lookup by path ("/timetable", "assets/app.js", "/"...): the path itself, then the path with
// ".html" appended, then "index.html". Query and fragment are ignored. nullptr when even the
// entry page is missing.
const EmbeddedAsset* findAsset(const AssetBundle& bundle, std::string_view requestPath);

// The asset's original bytes. Throws Error{"AssetError"} on a damaged stream.
std::string decompressAsset(const EmbeddedAsset& asset);

// The policy of every served page (one line, directives in their fixed order). Needs the
// three non-local origins of the deployment configuration (throws ConfigError when missing).
std::string basePolicy(const DeploymentConfig& config);
// The entry page's policy: the base policy with the inline hashes and the per-load nonce.
std::string entryPolicy(const DeploymentConfig& config, const AssetBundle& bundle,
                        const std::string& nonce);
// 128 random bits, base64.
std::string newNonce();

struct ServedAsset {
  int status = 200;
  std::string contentType;
  std::string body;
  std::string contentSecurityPolicy;
};

// Everything the custom scheme answers for one request. `nonce` is called once per entry
// page load (injectable for tests).
ServedAsset serveAsset(const AssetBundle& bundle, const DeploymentConfig& config,
                       std::string_view requestPath,
                       const std::function<std::string()>& nonce = newNonce);

}  // namespace kavel::host
