/*
 * Answers requests for the embedded front end. serveAsset finds the asset, decompresses it and
 * pairs it with a Content-Security-Policy; the entry page also gets a nonce written into its body
 * and repeated in its policy. Both policies come from the same directive builder, so they differ
 * only in the extra script and style sources. No state is kept between requests.
 */
#include "assets/assets.h"

#include <brotli/decode.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>

namespace kavel::host {
namespace {

// The binary search needs the bundle's assets sorted by path in plain byte order; an unsorted
// table would make existing files look missing.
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

// Decodes in a single pass: "%41" becomes 4 * 16 + 1 = 65, the letter A, and "%2541" becomes
// "%41", not "A". A malformed or cut-off escape is kept as it stands, and "+" is not turned into a
// space.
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

std::vector<std::string> directives(const DeploymentConfig& config,
                                    const std::vector<std::string>& scriptExtra,
                                    const std::vector<std::string>& styleExtra) {
  // Each require throws when its setting is missing, so no policy is ever built with an empty
  // origin.
  const std::string& companion = config.require("companionOrigin");
  const std::string& hosting = config.require("pronoteHostingDomain");
  const std::string& authority = config.require("educationAuthorityPattern");
  // No 'unsafe-inline' for scripts: the main window may call every native command, so an
  // inserted inline handler, inline script, javascript: link or srcdoc frame must not run.
  // The entry page's own inline scripts, if it ever has any, are allowed by their hashes.
  std::string script = "script-src 'self'";
  for (auto& s : scriptExtra) script += " " + s;
  std::string style = "style-src 'self' 'unsafe-inline'";
  for (auto& s : styleExtra) style += " " + s;
  // Validated as https://... when loaded; the secure WebSocket form shares its host.
  std::string companionWs = "wss://" + companion.substr(std::string("https://").size());
  std::string connect = "connect-src 'self' http://127.0.0.1:4000 ws://127.0.0.1:4000 " +
                        companion + " " + companionWs + " https://*." + hosting + " " + authority;
  return {"default-src 'self'",   script, style, connect, "img-src 'self' data:",
          "font-src 'self' data:"};
}

}  // namespace

const EmbeddedAsset* findAsset(const AssetBundle& bundle, std::string_view requestPath) {
  std::string_view p = requestPath;
  // The cut comes before decoding, so an encoded "%3F" stays part of the path instead of starting
  // a query.
  if (auto cut = p.find_first_of("?#"); cut != std::string_view::npos) p = p.substr(0, cut);
  std::string path = percentDecode(p);
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  // "/timetable" tries "timetable", then "timetable.html", then the entry page. "/" leaves an
  // empty path and goes straight to the entry page.
  if (!path.empty()) {
    if (auto* a = exact(bundle, path)) return a;
    if (auto* a = exact(bundle, path + ".html")) return a;
  }
  return exact(bundle, kEntryPage);
}

std::string decompressAsset(const EmbeddedAsset& asset) {
  std::string out(asset.originalSize, '\0');
  // In and out value: the buffer's capacity going in, the bytes written coming out. A stream that
  // is too long fails in the decoder, and one that is too short fails the size comparison.
  size_t decoded = out.size();
  auto result = BrotliDecoderDecompress(asset.size, asset.data, &decoded,
                                        reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.originalSize)
    throw Error("AssetError", "embedded asset " + std::string(asset.path) + " is damaged");
  return out;
}

std::string basePolicy(const DeploymentConfig& config) { return join(directives(config, {}, {})); }

std::string entryPolicy(const DeploymentConfig& config, const AssetBundle& bundle,
                        const std::string& nonce) {
  std::vector<std::string> styles = bundle.entryStyleHashes;
  // Browsers ignore 'unsafe-inline' once a directive holds a nonce or hash, so on the entry page
  // an inline style element needs this nonce or a listed hash.
  styles.push_back("'nonce-" + nonce + "'");
  return join(directives(config, bundle.entryScriptHashes, styles));
}

std::string newNonce() {
  unsigned char raw[16];
  if (RAND_bytes(raw, sizeof raw) != 1) throw Error("AssetError", "no random source for the nonce");
  // 16 bytes encode to 24 characters plus a terminating zero, 25 in all, which fits in 32. The
  // returned length leaves out the zero.
  unsigned char b64[32];
  int n = EVP_EncodeBlock(b64, raw, sizeof raw);
  return std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n));
}

ServedAsset serveAsset(const AssetBundle& bundle, const DeploymentConfig& config,
                       std::string_view requestPath, const std::function<std::string()>& nonce) {
  ServedAsset out;
  const EmbeddedAsset* asset = findAsset(bundle, requestPath);
  // An unknown path gets the entry page with status 200; this 404 is reached only when the bundle
  // has no entry page.
  if (!asset) {
    out.status = 404;
    out.contentType = "text/plain; charset=utf-8";
    out.body = "not found";
    out.contentSecurityPolicy = basePolicy(config);
    return out;
  }
  out.contentType = std::string(asset->contentType);
  out.body = decompressAsset(*asset);
  // Tests the asset found, not the path asked for, so an application route that fell back to
  // index.html gets its nonce too.
  if (asset->path == kEntryPage) {
    const std::string value = nonce();
    const std::string placeholder = std::string(kNoncePlaceholder);
    // The body and the policy must carry the same value, so nonce() is called once. The search
    // resumes after each inserted value and never rescans it.
    for (size_t pos = 0; (pos = out.body.find(placeholder, pos)) != std::string::npos;
         pos += value.size())
      out.body.replace(pos, placeholder.size(), value);
    out.contentSecurityPolicy = entryPolicy(config, bundle, value);
  } else {
    out.contentSecurityPolicy = basePolicy(config);
  }
  return out;
}

}  // namespace kavel::host
