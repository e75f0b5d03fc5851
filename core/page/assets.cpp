#include "page/assets.h"

#include <brotli/decode.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>

namespace kavel::page {
namespace {

const EmbeddedAsset* exact(const AssetBundle& bundle, std::string_view path) {
  auto it = std::lower_bound(bundle.assets.begin(), bundle.assets.end(), path,
                             [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  return it != bundle.assets.end() && it->path == path ? &*it : nullptr;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (auto& p : parts) {
    if (!out.empty()) out += "; ";
    out += p;
  }
  return out;
}

// The sources the page may connect to. The desktop page makes its own Pronote calls (the
// hosting domain, the education authorities), reaches the companion service and the local
// development server; a browser page only ever calls the web service that served it.
std::string connectSources(const DeploymentConfig& config, PageSetting setting) {
  if (setting == PageSetting::Browser) return "connect-src 'self'";
  const std::string& companion = config.require("companionOrigin");
  const std::string& hosting = config.require("pronoteHostingDomain");
  const std::string& authority = config.require("educationAuthorityPattern");
  // Validated as https://... when loaded; the secure WebSocket form shares its host.
  std::string companionWs = "wss://" + companion.substr(std::string("https://").size());
  return "connect-src 'self' http://127.0.0.1:4000 ws://127.0.0.1:4000 " + companion + " " +
         companionWs + " https://*." + hosting + " " + authority;
}

std::vector<std::string> directives(const DeploymentConfig& config, PageSetting setting,
                                    const std::vector<std::string>& scriptExtra,
                                    const std::vector<std::string>& styleExtra) {
  // No 'unsafe-inline' for scripts: the desktop's main window may call every native command and
  // a browser page holds the bearer token, so an inserted inline handler, inline script,
  // javascript: link or srcdoc frame must not run. The entry page's own inline scripts, if it
  // ever has any, are allowed by their hashes.
  std::string script = "script-src 'self'";
  for (auto& s : scriptExtra) script += " " + s;
  std::string style = "style-src 'self' 'unsafe-inline'";
  for (auto& s : styleExtra) style += " " + s;
  std::vector<std::string> out = {"default-src 'self'",
                                  script,
                                  style,
                                  connectSources(config, setting),
                                  "img-src 'self' data:",
                                  "font-src 'self' data:"};
  // Only a page on a web origin can be framed by another site (clickjacking); the desktop's
  // window is never framed.
  if (setting == PageSetting::Browser) out.push_back("frame-ancestors 'none'");
  return out;
}

}  // namespace

const EmbeddedAsset* findAsset(const AssetBundle& bundle, std::string_view requestPath) {
  std::string_view p = requestPath;
  if (auto cut = p.find_first_of("?#"); cut != std::string_view::npos) p = p.substr(0, cut);
  std::string path = percentDecode(p);
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (!path.empty()) {
    if (auto* a = exact(bundle, path)) return a;
    if (auto* a = exact(bundle, path + ".html")) return a;
  }
  return exact(bundle, kEntryPage);
}

std::string decompressAsset(const EmbeddedAsset& asset) {
  std::string out(asset.originalSize, '\0');
  size_t decoded = out.size();
  auto result = BrotliDecoderDecompress(asset.size, asset.data, &decoded,
                                        reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.originalSize)
    throw Error("AssetError", "embedded asset " + std::string(asset.path) + " is damaged");
  return out;
}

std::string basePolicy(const DeploymentConfig& config, PageSetting setting) {
  return join(directives(config, setting, {}, {}));
}

std::string entryPolicy(const DeploymentConfig& config, const AssetBundle& bundle,
                        const std::string& nonce, PageSetting setting) {
  std::vector<std::string> styles = bundle.entryStyleHashes;
  styles.push_back("'nonce-" + nonce + "'");
  return join(directives(config, setting, bundle.entryScriptHashes, styles));
}

std::string newNonce() {
  unsigned char raw[16];
  if (RAND_bytes(raw, sizeof raw) != 1) throw Error("AssetError", "no random source for the nonce");
  unsigned char b64[32];
  int n = EVP_EncodeBlock(b64, raw, sizeof raw);
  return std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n));
}

ServedAsset serveAsset(const AssetBundle& bundle, const DeploymentConfig& config,
                       std::string_view requestPath, const std::function<std::string()>& nonce,
                       PageSetting setting) {
  ServedAsset out;
  const EmbeddedAsset* asset = findAsset(bundle, requestPath);
  if (!asset) {
    out.status = 404;
    out.contentType = "text/plain; charset=utf-8";
    out.body = "not found";
    out.contentSecurityPolicy = basePolicy(config, setting);
    return out;
  }
  out.contentType = std::string(asset->contentType);
  out.body = decompressAsset(*asset);
  if (asset->path == kEntryPage) {
    const std::string value = nonce();
    const std::string placeholder = std::string(kNoncePlaceholder);
    for (size_t pos = 0; (pos = out.body.find(placeholder, pos)) != std::string::npos;
         pos += value.size())
      out.body.replace(pos, placeholder.size(), value);
    out.contentSecurityPolicy = entryPolicy(config, bundle, value, setting);
  } else {
    out.contentSecurityPolicy = basePolicy(config, setting);
  }
  return out;
}

}  // namespace kavel::page
