// Scope of the HTTP client plug-in, decided on the parsed URL.
#include "plugin_http.h"

#include <gtest/gtest.h>

namespace {

// The local address needs exactly http and port 4000. A leading "*." needs at least one label
// before the domain, so index-education.net and ac-paris.fr themselves are refused, while
// a.b.index-education.net passes. Host names compare without regard to case, and text in the
// query, the fragment or the user part does not count as host.
TEST(PluginHttpScope, OnlyTheThreeConfiguredPatterns) {
  auto config = kavel::parseDeploymentConfig(R"({"pronoteHostingDomain": "index-education.net",
      "educationAuthorityPattern": "https://*.ac-*.fr"})");
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"http://127.0.0.1:4000/api/health", true},
      {"http://127.0.0.1:4000", true},
      {"http://127.0.0.1:4001/", false},
      {"http://127.0.0.1/", false},
      {"https://127.0.0.1:4000/", false},
      {"http://localhost:4000/", false},
      {"https://0590001a.index-education.net/pronote/", true},
      {"https://a.b.index-education.net/x", true},
      {"https://DEMO.Index-Education.NET/", true},
      {"https://index-education.net/", false},
      {"http://demo.index-education.net/", false},
      {"https://demo.index-education.net:8443/", false},
      {"https://demo.index-education.net.evil.com/", false},
      {"https://evilindex-education.net/", false},
      {"https://evil.com/?x=.index-education.net", false},
      {"https://evil.com#.index-education.net", false},
      {"https://demo.index-education.net@evil.com/", false},
      {"https://www.ac-paris.fr/", true},
      {"https://ent.ac-aix-marseille.fr/login", true},
      {"https://ac-paris.fr/", false},
      {"https://www.ac-paris.fr.evil.com/", false},
      {"https://www.acparis.fr/", false},
      {"http://www.ac-paris.fr/", false},
      {"not a url", false},
      {"", false},
      {"file:///etc/passwd", false},
  };
  // The URL is printed with a mismatch because one assertion serves the whole table.
  for (const auto& c : cases)
    EXPECT_EQ(kavel::host::isPluginFetchAllowed(c.url, config), c.allowed) << c.url;
}

TEST(PluginHttpScope, RefusedUrlNeverReachesTheClient) {
  auto config = kavel::parseDeploymentConfig(R"({"pronoteHostingDomain": "index-education.net",
      "educationAuthorityPattern": "https://*.ac-*.fr"})");
  kavel::CommandTable table;
  kavel::Json seen;
  table.add("raw_fetch", [&](const kavel::Json& args) -> kavel::Json {
    seen = args;
    return kavel::Json{{"status", 200}};
  });
  kavel::host::registerPluginHttpCommands(table, config);
  // Called straight from the table, without a dispatcher, so only the URL scope is tested here and
  // not the window permissions.
  const auto* fetch = table.find("plugin_http_fetch");
  ASSERT_NE(fetch, nullptr);
  try {
    (*fetch)(kavel::Json{{"url", "https://example.com/"}});
    FAIL();
  } catch (const kavel::Error& e) {
    EXPECT_EQ(e.name(), "PermissionError");
  }
  // seen is still null as at its declaration, which proves that the refusal came before raw_fetch
  // was called.
  EXPECT_TRUE(seen.is_null());
  (*fetch)(
      kavel::Json{{"url", "https://x.index-education.net/"}, {"method", "POST"}, {"body", "b"}});
  // The caller's members pass through unchanged and maxRedirections 0 is added: the scope was
  // checked for this URL alone, not for an address a redirect might name.
  EXPECT_EQ(seen, (kavel::Json{{"url", "https://x.index-education.net/"},
                               {"method", "POST"},
                               {"body", "b"},
                               {"maxRedirections", 0}}));
}

}  // namespace
