// Deployment configuration: built-in values, the KAVEL_CONFIG override, and the values that
// are refused because they would change the content policy or the URL scopes.
#include "common/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "page_config.h"

namespace {
using kavel::parseDeploymentConfig;

// The variable is cleared first because a value inherited from the shell that runs the tests would
// replace the built-in configuration.
TEST(DeploymentConfig, BuiltInValuesAreCompiledIn) {
  unsetenv("KAVEL_CONFIG");
  auto c = kavel::loadDeploymentConfig();
  EXPECT_EQ(c.source, "built-in");
  EXPECT_EQ(c.pronoteHostingDomain, "index-education.net");
  EXPECT_EQ(c.educationAuthorityPattern, "https://*.ac-*.fr");
}

// The override is laid over the built-in values key by key, so a file holding only companionOrigin
// leaves pronoteHostingDomain as it was. The folder name carries the process id, which keeps
// concurrent runs apart.
TEST(DeploymentConfig, OverrideFileReplacesOnlyTheKeysItHas) {
  auto dir = std::filesystem::temp_directory_path() / ("kavel-config-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto file = dir / "deployment.json";
  std::ofstream(file) << R"({"companionOrigin": "https://companion.example.net"})";
  setenv("KAVEL_CONFIG", file.c_str(), 1);
  auto c = kavel::loadDeploymentConfig();
  EXPECT_EQ(c.companionOrigin, "https://companion.example.net");
  EXPECT_EQ(c.pronoteHostingDomain, "index-education.net");
  // Only the presence of the path is checked, so the wording around it in source may change.
  EXPECT_NE(c.source.find(file.string()), std::string::npos);

  // A KAVEL_CONFIG that names an absent file is an error; it does not fall back to the built-in
  // values.
  setenv("KAVEL_CONFIG", (dir / "absent.json").c_str(), 1);
  EXPECT_THROW(kavel::loadDeploymentConfig(), kavel::Error);
  // The environment belongs to the whole process, so the variable must not outlive this test.
  unsetenv("KAVEL_CONFIG");
  std::filesystem::remove_all(dir);
}

TEST(DeploymentConfig, UnusableValuesAreRefused) {
  // Each text breaks one rule: not JSON, not an object, a wrong type, a character that has no
  // place in a host or origin (space, semicolon, slash, quote), plain http, or a network number
  // that is out of range or not a number.
  const char* bad[] = {
      "not json",
      "[1]",
      R"({"pronoteHostingDomain": 3})",
      R"({"pronoteHostingDomain": "evil.net; script-src *"})",
      R"({"pronoteHostingDomain": "index-education.net/x"})",
      R"({"companionOrigin": "http://api.example.org"})",
      R"({"companionOrigin": "https://a.org 'unsafe-eval'"})",
      R"({"educationAuthorityPattern": "https://*.ac-*.fr;"})",
      R"({"network": 5})",
      R"({"network": {"stallTimeoutSeconds": 0}})",
      R"({"network": {"connectTimeoutMs": "fast"}})",
      R"({"network": {"maxTextBytes": 12}})",
  };
  for (const char* text : bad) {
    try {
      parseDeploymentConfig("{}", text, "test");
      // ADD_FAILURE lets the loop go on to the remaining texts, where FAIL would leave the test at
      // the first one accepted.
      ADD_FAILURE() << "accepted: " << text;
    } catch (const kavel::Error& e) {
      EXPECT_EQ(e.name(), "ConfigError") << text;
    }
  }
}

// The byte limits are written as shifts: 32LL << 20 is 33,554,432 bytes and 100LL << 20 is
// 104,857,600.
TEST(DeploymentConfig, NetworkLimitsHaveDefaultsAndOverrides) {
  const auto defaults = parseDeploymentConfig("{}").network;
  EXPECT_EQ(defaults.connectTimeoutMs, 15000);
  EXPECT_EQ(defaults.stallTimeoutSeconds, 30);
  EXPECT_EQ(defaults.maxTextBytes, 32LL << 20);
  EXPECT_EQ(defaults.maxFileBytes, 100LL << 20);
  // The nested network object is merged member by member too: setting stallTimeoutSeconds to 2
  // keeps connectTimeoutMs at 15000.
  const auto changed =
      parseDeploymentConfig("{}", R"({"network": {"stallTimeoutSeconds": 2}})").network;
  EXPECT_EQ(changed.stallTimeoutSeconds, 2);
  EXPECT_EQ(changed.connectTimeoutMs, 15000);
}

// A key that is present but holds an empty text counts as not configured.
TEST(DeploymentConfig, RequireNamesTheMissingKey) {
  auto c = parseDeploymentConfig(R"({"demoPassword": ""})");
  try {
    c.require("demoPassword");
    FAIL();
  } catch (const kavel::Error& e) {
    EXPECT_NE(std::string(e.what()).find("'demoPassword' is not configured"), std::string::npos);
  }
}

TEST(PageDeploymentValues, ThePageGetsTheValuesTheCoreRunsWithAndNoPronoteKey) {
  auto c = parseDeploymentConfig(
      R"({"pronoteHostingDomain": "index-education.net", "pronoteRsaModulus": "abcd",
          "pronoteGuidConstants": {"infoMobileApp": "G"}})",
      R"({"pronoteHostingDomain": "ecole.example", "demoServerUrl": "http://127.0.0.1:9/pronote/"})",
      "KAVEL_CONFIG=test");
  // Both sources name pronoteHostingDomain, and the page must see the override's value. The two
  // pronote keys come from the base text and must be left out.
  const kavel::Json values = kavel::host::pageDeploymentValues(c);
  EXPECT_EQ(values["pronoteHostingDomain"], "ecole.example");
  EXPECT_EQ(values["demoServerUrl"], "http://127.0.0.1:9/pronote/");
  EXPECT_FALSE(values.contains("pronoteRsaModulus"));
  EXPECT_FALSE(values.contains("pronoteGuidConstants"));
  const std::string script = kavel::host::pageDeploymentScript(c);
  // rfind with position 0 can match only at the start, so 0 means the script begins with this
  // text. The next check ties the script to the same JSON as values.
  EXPECT_EQ(script.rfind("Object.defineProperty(window, \"__KAVEL_CONFIG__\"", 0), 0u);
  EXPECT_NE(script.find(values.dump()), std::string::npos);
}

}  // namespace
