// Embedded assets of a small fixture build output: lookup with its fallbacks, decompression,
// and the content policy of served pages, on the desktop and in a browser.
#include "page/assets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "page/inline_hashes.h"

namespace kavel::page {
// The bundle most of these tests share. Its files must match those under KAVEL_FIXTURE_DIST, since
// the round-trip test compares the two byte for byte.
const AssetBundle& fixtureAssets();
}

namespace {
using namespace kavel::page;

kavel::DeploymentConfig testConfig() {
  return kavel::parseDeploymentConfig(R"({
    "companionOrigin": "https://api.example.org",
    "pronoteHostingDomain": "index-education.net",
    "educationAuthorityPattern": "https://*.ac-*.fr"})");
}

// Reads in binary mode so the comparison with decompressed bytes is exact. A file that cannot be
// opened yields an empty string, not an error.
std::string fixtureFile(const std::string& rel) {
  std::ifstream in(std::string(KAVEL_FIXTURE_DIST) + "/" + rel, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The exact path wins, then the path with .html added, then index.html. So /about finds
// about.html, while /timetable/week/2 matches nothing and gets the entry page, as does a missing
// script. The query and fragment are cut off and percent escapes decoded first: %61 is the letter
// a.
TEST(AssetLookup, PathThenHtmlSuffixThenEntryPage) {
  struct Case {
    const char* request;
    const char* expected;
  } cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/assets/app.js", "assets/app.js"},
      {"/assets/app.js?v=3#top", "assets/app.js"},
      {"/about", "about.html"},
      {"/about.html", "about.html"},
      {"/timetable", "index.html"},
      {"/timetable/week/2", "index.html"},
      {"/assets/missing.js", "index.html"},
      {"/%61ssets/app.js", "assets/app.js"},
      {"/../index.html", "index.html"},
  };
  for (const auto& c : cases) {
    const EmbeddedAsset* a = findAsset(fixtureAssets(), c.request);
    ASSERT_NE(a, nullptr) << c.request;
    EXPECT_EQ(a->path, c.expected) << c.request;
  }
  // With no entry page to fall back on the lookup returns null, so callers cannot assume a result.
  EXPECT_EQ(findAsset(AssetBundle{}, "/timetable"), nullptr);
}

TEST(AssetLookup, EveryFileIsStoredCompressedAndComesBackIntact) {
  std::set<std::string> seen;
  for (const auto& a : fixtureAssets().assets) {
    // Collecting the paths lets the set comparison below catch a file that is missing from the
    // bundle or was added to it, which the loop alone would miss.
    seen.insert(std::string(a.path));
    EXPECT_EQ(decompressAsset(a), fixtureFile(std::string(a.path))) << a.path;
  }
  EXPECT_EQ(seen, (std::set<std::string>{"about.html", "assets/app.js", "assets/style.css",
                                         "index.html", "logo.svg"}));
  // A path absent from the bundle would fall back to index.html and report the HTML type, so the
  // non-HTML checks also catch a failed lookup.
  auto type = [](const char* p) { return std::string(findAsset(fixtureAssets(), p)->contentType); };
  EXPECT_EQ(type("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(type("/assets/app.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(type("/assets/style.css"), "text/css; charset=utf-8");
  EXPECT_EQ(type("/logo.svg"), "image/svg+xml");
}

// The asset is built by hand around five bytes that are no valid compressed stream; the decoder
// has to throw instead of returning partial output.
TEST(AssetLookup, DamagedStreamIsAnErrorNotGarbage) {
  const unsigned char junk[] = {1, 2, 3, 4, 5};
  EmbeddedAsset a{"x.js", "text/javascript", junk, sizeof junk, 40};
  EXPECT_THROW(decompressAsset(a), kavel::Error);
}

TEST(ContentPolicy, BasePolicyHasTheDirectivesInOrder) {
  EXPECT_EQ(basePolicy(testConfig()),
            "default-src 'self'; script-src 'self'; "
            "style-src 'self' 'unsafe-inline'; "
            "connect-src 'self' http://127.0.0.1:4000 ws://127.0.0.1:4000 "
            "https://api.example.org wss://api.example.org https://*.index-education.net "
            "https://*.ac-*.fr; img-src 'self' data:; font-src 'self' data:");
}

// The hashes are stored with the bundle and stay the same between loads, whereas the nonce is made
// per load and must agree between body and header. Editing the fixture page's inline script or
// style means updating the hashes here.
TEST(ContentPolicy, EntryPageGetsInlineHashesAndAFreshNoncePerLoad) {
  // Known answers: SHA-256 of the fixture page's inline script and style contents.
  const std::string scriptHash = "'sha256-H587CfZFXMg+oF0X1IOjk3RE1skhIkUv1SyqI+4fF8E='";
  const std::string styleHash = "'sha256-3NukuEgz3eCqFp2865Fm74xAoTPS6ruvf41GmFVYVzg='";
  EXPECT_EQ(fixtureAssets().entryScriptHashes, std::vector<std::string>{scriptHash});
  EXPECT_EQ(fixtureAssets().entryStyleHashes, std::vector<std::string>{styleHash});

  std::set<std::string> nonces;
  for (const char* path : {"/", "/timetable", "/index.html"}) {
    ServedAsset s = serveAsset(fixtureAssets(), testConfig(), path);
    // The marker nonce=" is 7 characters long, so the value starts right after it. Exactly 24
    // characters are taken; a nonce of another length would make the policy comparison fail.
    const std::string nonce = s.body.substr(s.body.find("nonce=\"") + 7, 24);
    nonces.insert(nonce);
    EXPECT_EQ(s.body.find("__KAVEL_CSP_NONCE__"), std::string::npos);
    EXPECT_EQ(s.contentSecurityPolicy,
              "default-src 'self'; script-src 'self' " + scriptHash +
                  "; style-src 'self' 'unsafe-inline' " + styleHash + " 'nonce-" + nonce +
                  "'; connect-src 'self' http://127.0.0.1:4000 ws://127.0.0.1:4000 "
                  "https://api.example.org wss://api.example.org https://*.index-education.net "
                  "https://*.ac-*.fr; img-src 'self' data:; font-src 'self' data:");
  }
  // Three loads of the same entry page must give three different nonces; a repeated one would
  // shrink the set.
  EXPECT_EQ(nonces.size(), 3u);

  // Anything but the entry page gets the plain base policy, with no hashes or nonce, and its body
  // is served unchanged.
  ServedAsset js = serveAsset(fixtureAssets(), testConfig(), "/assets/app.js");
  EXPECT_EQ(js.contentSecurityPolicy, basePolicy(testConfig()));
  EXPECT_EQ(js.body, fixtureFile("assets/app.js"));
}

// The first script has a SRC attribute, so it is skipped despite the upper case. The scripts
// element only shares a prefix with script and must not match, and a style tag with attributes
// still counts.
TEST(ContentPolicy, InlineHashesSkipExternalScriptsAndCoverEveryStyle) {
  auto h = computeInlineHashes(
      "<SCRIPT SRC='/a.js'></SCRIPT><script>a()</script><scripts>x</scripts>"
      "<style media=print>p{}</style><style>q{}</style>");
  EXPECT_EQ(h.scripts, std::vector<std::string>{sha256Source("a()")});
  EXPECT_EQ(h.styles, (std::vector<std::string>{sha256Source("p{}"), sha256Source("q{}")}));
}

TEST(ContentPolicy, MissingOriginIsAClearErrorWhereItIsUsed) {
  // Parsing accepts the empty domain. It stands outside the try block, so the error has to come
  // from building the policy.
  auto config = kavel::parseDeploymentConfig(R"({"companionOrigin": "https://api.example.org",
      "pronoteHostingDomain": "", "educationAuthorityPattern": "https://*.ac-*.fr"})");
  try {
    basePolicy(config);
    FAIL() << "expected a ConfigError";
  } catch (const kavel::Error& e) {
    EXPECT_EQ(e.name(), "ConfigError");
    // The message must name the blank field so that whoever deploys knows which setting to fill
    // in.
    EXPECT_NE(std::string(e.what()).find("pronoteHostingDomain"), std::string::npos);
  }
}

TEST(ContentPolicy, BrowserPageConnectsToItsOwnOriginOnlyAndIsNeverFramed) {
  EXPECT_EQ(basePolicy(testConfig(), PageSetting::Browser),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "connect-src 'self'; img-src 'self' data:; font-src 'self' data:; "
            "frame-ancestors 'none'");
  // The origins only the desktop uses are not needed in a browser.
  auto bare = kavel::parseDeploymentConfig(
      R"({"companionOrigin": "", "pronoteHostingDomain": "", "educationAuthorityPattern": ""})");
  // The same blank hosting domain makes the desktop policy throw; the browser policy never uses
  // it.
  EXPECT_NO_THROW(basePolicy(bare, PageSetting::Browser));

  // The fixed nonce generator makes the full policy predictable. The path matches no file, so the
  // entry page is served, with its hashes and nonce.
  ServedAsset entry = serveAsset(
      fixtureAssets(), bare, "/emploi-du-temps", [] { return std::string("N0nce"); },
      PageSetting::Browser);
  EXPECT_EQ(entry.contentType, "text/html; charset=utf-8");
  EXPECT_NE(entry.body.find("nonce=\"N0nce\""), std::string::npos);
  EXPECT_EQ(entry.contentSecurityPolicy,
            "default-src 'self'; script-src 'self' " + fixtureAssets().entryScriptHashes[0] +
                "; style-src 'self' 'unsafe-inline' " + fixtureAssets().entryStyleHashes[0] +
                " 'nonce-N0nce'; connect-src 'self'; img-src 'self' data:; "
                "font-src 'self' data:; frame-ancestors 'none'");
}

}  // namespace
