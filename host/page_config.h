#pragma once
// The deployment values the page needs, given by the host when the page starts: the same
// values the core runs with (config/deployment.json merged with KAVEL_CONFIG), so that a
// run-time override changes the page too (establishment codes, the ENT page test, the
// companion service, the demonstration account) instead of leaving it on its build-time ones.
#include <string>

#include "common/config.h"
#include "common/json.h"

namespace kavel::host {

// The page's share of the configuration (no RSA key, no Pronote identifiers: the core uses
// those itself).
Json pageDeploymentValues(const DeploymentConfig& config);

// A document-start script of the main window's top frame that sets the read-only, frozen
// window.__KAVEL_CONFIG__ to those values.
std::string pageDeploymentScript(const DeploymentConfig& config);

}  // namespace kavel::host
