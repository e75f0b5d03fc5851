#pragma once
// Scope of the HTTP client plug-in: the page may fetch through it only the local development
// API (http://127.0.0.1:4000/...), HTTPS subdomains of the Pronote hosting domain, and HTTPS
// hosts matching the education-authority pattern. Matching is done on the parsed URL.
#include <string>

#include "bridge/command_table.h"
#include "common/config.h"

namespace kavel::host {

bool isPluginFetchAllowed(const std::string& url, const DeploymentConfig& config);

// `plugin_http_fetch` {url, method, headers, body}: checks the scope, then performs the
// request with the table's raw_fetch without following redirects (a redirect target must
// pass the scope check again through a new call). Refused URLs fail with
// Error{"PermissionError", "url not allowed by the HTTP plug-in scope: <url>"}.
void registerPluginHttpCommands(CommandTable& table, const DeploymentConfig& config);

}  // namespace kavel::host
