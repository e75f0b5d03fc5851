#include "asset_routes.h"

#include <httplib.h>

#include <string_view>

#include "common/config.h"
#include "page/assets.h"

namespace kavel::web {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Vite names the files of assets/ after their content: a browser (or a cache in front of
// several instances) may keep them for good. Everything else, the entry page first, is asked
// again so that a new build is seen at once.
std::string cacheControl(std::string_view assetPath) {
  return startsWith(assetPath, "assets/") ? "public, max-age=31536000, immutable" : "no-cache";
}

}  // namespace

void registerAssetRoutes(httplib::Server& server, const page::AssetBundle& assets) {
  // The browser policy names no deployment origin: an empty configuration is enough.
  static const DeploymentConfig noOrigins;
  // Addresses under /api/ are left to the endpoints (an unknown one is their 404).
  server.Get(R"(/(?!api/).*)", [&assets](const httplib::Request& req, httplib::Response& res) {
    const page::EmbeddedAsset* asset = page::findAsset(assets, req.path);
    res.set_header("Cache-Control", asset ? cacheControl(asset->path) : "no-cache");
    page::ServedAsset served =
        page::serveAsset(assets, noOrigins, req.path, page::newNonce, page::PageSetting::Browser);
    res.status = served.status;
    res.set_header("Content-Security-Policy", served.contentSecurityPolicy);
    res.set_content(std::move(served.body), served.contentType);
  });
}

}  // namespace kavel::web
