#pragma once
// The browser build served by kavel-web: the front end embedded in the program (the same build
// output and the same serving rules as the desktop window, core/page), under the content policy
// of a page on a web origin.
#include "page/asset_table.h"

namespace httplib {
class Server;
}

namespace kavel::web {

// Answers every GET outside "/api/": a file of the build output, or the entry page for the
// application's own addresses ("/", "/apercu", "/timetable"...), with a fresh style nonce per
// load, each under the browser page's content policy. Addresses under "/api/" are never the
// page: an unknown endpoint stays a 404 of the endpoints.
void registerAssetRoutes(httplib::Server& server, const page::AssetBundle& assets);

}  // namespace kavel::web
