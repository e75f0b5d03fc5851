#pragma once
// Deployment values: compiled in from config/deployment.json, overridable at run time with
// KAVEL_CONFIG=/path/to/file.json (same keys; the keys present replace the compiled-in ones).
// A value left empty is "not configured": code that needs it calls require(), which throws a
// clear Error{"ConfigError"} naming the key, instead of running on a silent wrong default.
#include <string>

#include "common/error.h"
#include "common/json.h"

namespace kavel {

// Limits of every outgoing HTTP request. There is no total time limit: a slow download that
// keeps moving is never cut; a server that sends nothing for `stallTimeoutSeconds` is.
struct NetworkLimits {
  long connectTimeoutMs = 15000;         // name resolution, TCP and TLS handshakes
  long stallTimeoutSeconds = 30;         // no byte received for this long (whole seconds)
  long long maxTextBytes = 32LL << 20;   // start pages, Pronote replies, raw_fetch bodies
  long long maxFileBytes = 100LL << 20;  // attachments and report-card PDFs
};

struct DeploymentConfig {
  std::string companionOrigin;            // e.g. "https://api.example.org" (https origin)
  std::string companionApiKey;            // secret: never logged
  std::string pronoteHostingDomain;       // e.g. "index-education.net" (plain domain)
  std::string educationAuthorityPattern;  // e.g. "https://*.ac-*.fr"
  std::string demoServerUrl;
  std::string demoUsername;
  std::string demoPassword;  // secret: never logged
  Json pronoteGuidConstants = Json::object();
  std::string pronoteRsaModulus;
  std::string pronoteRsaExponent;
  NetworkLimits network;  // "network": {"connectTimeoutMs", "stallTimeoutSeconds", ...}
  // Where the values came from ("built-in" or the override file), for error texts.
  std::string source = "built-in";

  // Returns the value of the text member `key`, or throws ConfigError when it is empty.
  const std::string& require(const char* key) const;
};

// The compiled-in configuration merged with the KAVEL_CONFIG override when that variable is
// set. Throws Error{"ConfigError"} when a file is unreadable, is not a JSON object, has a
// value of the wrong type, or holds a value that cannot be used safely (for instance a
// domain with characters that would change the content policy).
DeploymentConfig loadDeploymentConfig();
// Same, from explicit texts (tests): `overrideJson` empty means no override.
DeploymentConfig parseDeploymentConfig(const std::string& builtInJson,
                                       const std::string& overrideJson = {},
                                       const std::string& overrideSource = {});

}  // namespace kavel
