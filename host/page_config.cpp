/*
 * Copies selected deployment settings into a JSON object and wraps it in a script that defines
 * them on the page's window.
 */
#include "page_config.h"

namespace kavel::host {

Json pageDeploymentValues(const DeploymentConfig& c) {
  Json j = Json::object();
  j["companionOrigin"] = c.companionOrigin;
  j["companionApiKey"] = c.companionApiKey;
  j["pronoteHostingDomain"] = c.pronoteHostingDomain;
  j["educationAuthorityPattern"] = c.educationAuthorityPattern;
  j["demoServerUrl"] = c.demoServerUrl;
  j["demoUsername"] = c.demoUsername;
  j["demoPassword"] = c.demoPassword;
  return j;
}

// Invalid UTF-8 in a setting becomes U+FFFD; the default error handler would throw instead.
std::string pageDeploymentScript(const DeploymentConfig& config) {
  // JSON text is a JavaScript expression (non-ASCII escaped).
  std::string values =
      pageDeploymentValues(config).dump(-1, ' ', true, Json::error_handler_t::replace);
  // Not writable and not configurable, so later page scripts can neither reassign nor redefine the
  // property.
  return "Object.defineProperty(window, \"__KAVEL_CONFIG__\", { value: Object.freeze(" + values +
         "), writable: false, enumerable: false, configurable: false });";
}

}  // namespace kavel::host
