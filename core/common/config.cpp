/*
 * Builds the deployment configuration by laying an optional override file over the compiled-in
 * JSON. Both texts go through the same parse and apply steps, and the merged result is validated
 * once at the end. Problems are raised as ConfigError. A text value may stay empty through
 * loading; require() reports it when some code asks for it.
 */
#include "common/config.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <type_traits>

namespace kavel {
namespace {

// Generated from the deployment file at configure time (see core/CMakeLists.txt).
constexpr const char* kBuiltInConfig =
#include "kavel_deployment_config.inc"
    ;

// Marked noreturn so that parse and require can end in this call without returning a value.
[[noreturn]] void configError(const std::string& message) { throw Error("ConfigError", message); }

// Ties a JSON key to the member it fills. apply and require both walk this list, so a new text
// value needs one entry to be loaded and looked up.
struct TextMember {
  const char* key;
  std::string DeploymentConfig::*field;
};
constexpr TextMember kTextMembers[] = {
    {"companionOrigin", &DeploymentConfig::companionOrigin},
    {"companionApiKey", &DeploymentConfig::companionApiKey},
    {"pronoteHostingDomain", &DeploymentConfig::pronoteHostingDomain},
    {"educationAuthorityPattern", &DeploymentConfig::educationAuthorityPattern},
    {"demoServerUrl", &DeploymentConfig::demoServerUrl},
    {"demoUsername", &DeploymentConfig::demoUsername},
    {"demoPassword", &DeploymentConfig::demoPassword},
    {"pronoteRsaModulus", &DeploymentConfig::pronoteRsaModulus},
    {"pronoteRsaExponent", &DeploymentConfig::pronoteRsaExponent},
};

// "network": each member a whole number; a member left out keeps its value.
void applyNetwork(NetworkLimits& limits, const Json& j, const std::string& source) {
  if (!j.is_object()) configError("deployment value 'network' in " + source + " must be an object");
  // Generic in the field because the limits mix long and long long. A value under the minimum is
  // an error, not clamped: "stallTimeoutSeconds": 0 throws, since the minimum is 1.
  auto read = [&](const char* key, long long min, auto& field) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_number_integer() || it->get<long long>() < min)
      configError(std::string("deployment value 'network.") + key + "' in " + source +
                  " must be a whole number of at least " + std::to_string(min));
    field = static_cast<std::remove_reference_t<decltype(field)>>(it->get<long long>());
  };
  read("connectTimeoutMs", 1, limits.connectTimeoutMs);
  read("stallTimeoutSeconds", 1, limits.stallTimeoutSeconds);
  read("maxTextBytes", 1024, limits.maxTextBytes);
  read("maxFileBytes", 1024, limits.maxFileBytes);
}

// Overwrites only the keys that are present and not null, which is what makes a second call act as
// an override. An empty text does count as present and clears the earlier value. Unknown keys are
// ignored.
void apply(DeploymentConfig& config, const Json& j, const std::string& source) {
  if (!j.is_object()) configError("deployment configuration " + source + " is not a JSON object");
  for (const auto& m : kTextMembers) {
    auto it = j.find(m.key);
    if (it == j.end() || it->is_null()) continue;
    if (!it->is_string())
      configError(std::string("deployment value '") + m.key + "' in " + source + " must be a text");
    config.*m.field = it->get<std::string>();
  }
  if (auto it = j.find("pronoteGuidConstants"); it != j.end() && !it->is_null()) {
    if (!it->is_object())
      configError("deployment value 'pronoteGuidConstants' in " + source + " must be an object");
    // Replaced as a whole: an override listing one constant drops the others. "network" below is
    // merged member by member instead.
    config.pronoteGuidConstants = *it;
  }
  if (auto it = j.find("network"); it != j.end() && !it->is_null())
    applyNetwork(config.network, *it, source);
}

Json parse(const std::string& text, const std::string& source) {
  try {
    return Json::parse(text);
  } catch (const std::exception& e) {
    configError("deployment configuration " + source + " is not valid JSON: " + e.what());
  }
}

// The ASCII ranges are spelled out so the result does not depend on the locale, as isalnum would.
bool isHostChar(char c, bool allowStar) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || (allowStar && c == '*');
}

// These values end up in the content policy and in URL scopes: only plain host characters.
void validate(const DeploymentConfig& c) {
  // Throws on the first unusable character, so the loops below need no exit of their own.
  auto bad = [&](const char* key) {
    configError(std::string("deployment value '") + key + "' from " + c.source +
                " is not usable (expected " +
                (std::string(key) == "pronoteHostingDomain" ? "a plain domain name"
                                                            : "an https:// origin") +
                ")");
  };
  // An empty domain passes, because the loop has nothing to check.
  for (char ch : c.pronoteHostingDomain)
    if (!isHostChar(ch, false)) bad("pronoteHostingDomain");
  auto checkOrigin = [&](const std::string& value, const char* key, bool allowStar) {
    if (value.empty()) return;
    const std::string prefix = "https://";
    // The size test refuses a bare scheme with no host after it.
    if (value.rfind(prefix, 0) != 0 || value.size() == prefix.size()) bad(key);
    for (size_t i = prefix.size(); i < value.size(); ++i) {
      char ch = value[i];
      // The colon admits a port. A slash is not accepted, so after the prefix "host:8443" passes,
      // while "host/" or any path is refused.
      if (!isHostChar(ch, allowStar) && ch != ':') bad(key);
    }
  };
  checkOrigin(c.companionOrigin, "companionOrigin", false);
  checkOrigin(c.educationAuthorityPattern, "educationAuthorityPattern", true);
}

}  // namespace

// The returned reference points into this object and must not outlive it. A key missing from the
// list gets its own error, distinct from a known key left empty.
const std::string& DeploymentConfig::require(const char* key) const {
  for (const auto& m : kTextMembers) {
    if (std::string(m.key) != key) continue;
    const std::string& v = this->*m.field;
    if (v.empty())
      configError(std::string("deployment value '") + key +
                  "' is not configured (set it in config/deployment.json or in the file named "
                  "by KAVEL_CONFIG)");
    return v;
  }
  configError(std::string("unknown deployment value '") + key + "'");
}

DeploymentConfig parseDeploymentConfig(const std::string& builtInJson,
                                       const std::string& overrideJson,
                                       const std::string& overrideSource) {
  DeploymentConfig config;
  apply(config, parse(builtInJson, "built-in"), "built-in");
  if (!overrideJson.empty()) {
    // Set before parsing, so that syntax and type errors name the override and not the built-in
    // text.
    config.source = overrideSource.empty() ? "override" : overrideSource;
    apply(config, parse(overrideJson, config.source), config.source);
  }
  // Validation waits for the merge, so an override can replace a built-in value that would not
  // pass.
  validate(config);
  return config;
}

DeploymentConfig loadDeploymentConfig() {
  const char* path = std::getenv("KAVEL_CONFIG");
  // A variable set to an empty string counts as no override.
  if (!path || !*path) return parseDeploymentConfig(kBuiltInConfig);
  std::ifstream in(path, std::ios::binary);
  if (!in)
    configError(std::string("cannot read the deployment configuration KAVEL_CONFIG=") + path);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string source = std::string("KAVEL_CONFIG=") + path;
  // Must be caught here: parseDeploymentConfig takes an empty override as none, so an empty file
  // would silently leave the built-in values in force.
  if (text.str().empty()) configError("deployment configuration " + source + " is empty");
  return parseDeploymentConfig(kBuiltInConfig, text.str(), source);
}

}  // namespace kavel
