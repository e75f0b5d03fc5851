// The simulated school's ENT portal: login form, self-submitting relay page, provider choice
// page with two relay forms, then the Pronote teacher page started with a CAS session.
#include <gtest/gtest.h>
#include <httplib.h>

#include <regex>

#include "../suite_setup.h"
#include "common/json.h"
#include "sim/server.h"

namespace kavel::sim {
namespace {

// One server serves the whole suite, so its post counters carry over from one test to the next.
// Tests must compare counts before and after their own posts instead of expecting absolute values.
class EntPortalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kavel::test::suiteSetupOrExit([] {
      server = new SimServer(ServerOptions{});
      server->start();
    });
  }
  static void TearDownTestSuite() {
    server->stop();
    delete server;
  }
  httplib::Client client() { return httplib::Client("127.0.0.1", server->port()); }

  // How many forms were posted to one of the portal's pages so far (the control page's count).
  long long posts(const std::string& path) {
    auto res = client().Get("/__sim/stats");
    // -1 marks a control page that did not answer, which keeps it apart from 0, the count of a
    // page that has no entry yet.
    if (!res) return -1;
    Json counts = Json::parse(res->body)["portalPosts"];
    return counts.contains(path) ? counts[path].get<long long>() : 0;
  }

  // Logs in on the portal and returns the relay page's token.
  std::string signIn(const std::string& password) {
    auto c = client();
    httplib::Params form{{"username", "jean.dupont"},
                         {"password", password},
                         {"service", "/sim;ent=1/pronote/professeur.html"}};
    auto res = c.Post("/ent/login", form);
    EXPECT_TRUE(res);
    if (!res || res->status != 303) return "";
    // The match results point into this string, so it needs a name and must outlive m. The
    // anchored pattern accepts nothing around the token: "/ent/relay?t=ENT-0a1f" gives "ENT-0a1f",
    // and other locations give "", which the caller has to check.
    std::string location = res->get_header_value("Location");
    std::smatch m;
    if (!std::regex_search(location, m, std::regex("^/ent/relay\\?t=(ENT-[0-9a-f]+)$"))) return "";
    return m[1];
  }

  static SimServer* server;
};
SimServer* EntPortalTest::server = nullptr;

TEST_F(EntPortalTest, TeacherPageWithoutTicketGoesToThePortalLoginForm) {
  auto c = client();
  auto res = c.Get("/sim;ent=1/pronote/professeur.html");
  // The HTTP client does not follow redirections unless told to, so the 302 itself can be
  // examined.
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 302);
  const std::string location = res->get_header_value("Location");
  // rfind with position 0 can only match at the start, so a result of 0 means "starts with". The
  // address is checked in two pieces around ";ent=", which leaves the server free to
  // percent-encode those characters.
  EXPECT_EQ(location.rfind("/ent/login?service=/sim", 0), 0u) << location;
  EXPECT_NE(location.find("1/pronote/professeur.html"), std::string::npos) << location;

  auto form = c.Get("/ent/login?service=/sim%3Bent%3D1/pronote/professeur.html");
  ASSERT_TRUE(form);
  EXPECT_NE(form->body.find("name=\"username\""), std::string::npos);
  EXPECT_NE(form->body.find("name=\"password\""), std::string::npos);
  // The form has to carry the decoded address: %3B and %3D from the query come back as ";" and
  // "=".
  EXPECT_NE(form->body.find("value=\"/sim;ent=1/pronote/professeur.html\""), std::string::npos);

  // Without the switch, the teacher page is the usual one.
  auto plain = c.Get("/pronote/professeur.html");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 200);
}

TEST_F(EntPortalTest, AWrongPasswordComesBackToTheForm) {
  auto c = client();
  auto res = c.Post("/ent/login", httplib::Params{{"username", "jean.dupont"},
                                                  {"password", "faux"},
                                                  {"service", "/pronote/professeur.html"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 303);
  // The failed login keeps the service parameter, so a second try can still lead to the page first
  // asked for.
  EXPECT_EQ(res->get_header_value("Location").rfind("/ent/login?erreur=1&service=", 0), 0u);
}

TEST_F(EntPortalTest, RelayThenProviderChoiceThenTheTeacherPageWithACasSession) {
  const std::string token = signIn("ent-Tilleuls");
  ASSERT_FALSE(token.empty());
  auto c = client();
  // Both counts are read before the first post to these pages; signIn() only posts to /ent/login
  // and does not disturb them.
  const long long relayPostsBefore = posts("/ent/saml/acs");
  const long long choicePostsBefore = posts("/ent/choose");

  auto relay = c.Get("/ent/relay?t=" + token);
  ASSERT_TRUE(relay);
  // No script runs in this test, so the form that a browser would submit on load is posted by hand
  // further down.
  EXPECT_NE(relay->body.find("onload=\"document.forms[0].submit()\""), std::string::npos);
  EXPECT_NE(relay->body.find("action=\"/ent/saml/acs\""), std::string::npos);
  EXPECT_NE(relay->body.find("type=\"hidden\" name=\"SAMLResponse\" value=\"" + token),
            std::string::npos);

  auto choice =
      c.Post("/ent/saml/acs", httplib::Params{{"SAMLResponse", token}, {"RelayState", "pronote"}});
  ASSERT_TRUE(choice);
  const std::string& page = choice->body;
  size_t forms = 0;
  // Searching again from at + 1 steps past the match just found; starting at the same position
  // would loop for ever.
  for (size_t at = page.find("<form"); at != std::string::npos; at = page.find("<form", at + 1))
    ++forms;
  EXPECT_EQ(forms, 2u);
  EXPECT_NE(page.find(">Enseignant</button>"), std::string::npos);
  EXPECT_EQ(page.find("type=\"text\""), std::string::npos);  // relay forms only

  // Picking the family profile answers with a page and does not use up the token, since the
  // teacher choice below still works with it.
  auto family = c.Post("/ent/choose", httplib::Params{{"t", token}, {"profil", "famille"}});
  ASSERT_TRUE(family);
  EXPECT_EQ(family->status, 200);

  auto teacher = c.Post("/ent/choose", httplib::Params{{"t", token}, {"profil", "enseignant"}});
  ASSERT_TRUE(teacher);
  ASSERT_EQ(teacher->status, 302);
  const std::string location = teacher->get_header_value("Location");
  ASSERT_EQ(location.rfind("/sim;ent=1/pronote/professeur.html?identifiant=", 0), 0u) << location;

  auto start = c.Get(location);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->status, 200);
  EXPECT_NE(start->body.find("g:3"), std::string::npos);
  EXPECT_TRUE(std::regex_search(start->body, std::regex("e:'[^']+'"))) << start->body;

  // The hand-over is spent.
  auto again = c.Post("/ent/choose", httplib::Params{{"t", token}, {"profil", "enseignant"}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 400);

  // Each form posted to the portal is counted for the tests, by page.
  EXPECT_EQ(posts("/ent/saml/acs"), relayPostsBefore + 1);
  // Three posts: the family choice, the teacher choice and the refused repeat. A post answered
  // with 400 is counted too.
  EXPECT_EQ(posts("/ent/choose"), choicePostsBefore + 3);
}

TEST_F(EntPortalTest, OnlyComesBackToThisServer) {
  auto c = client();
  // "//evil.example/x" begins with a slash but names another host, so a test for a leading slash
  // would not be enough. The login itself still succeeds, and the hand-over ends on the plain
  // teacher page of this server.
  auto res = c.Post("/ent/login", httplib::Params{{"username", "jean.dupont"},
                                                  {"password", "ent-Tilleuls"},
                                                  {"service", "//evil.example/x"}});
  ASSERT_TRUE(res);
  std::string location = res->get_header_value("Location");
  // Skips the two characters of "t=", leaving the bare token that the choice page expects.
  std::string token = location.substr(location.find("t=") + 2);
  auto teacher = c.Post("/ent/choose", httplib::Params{{"t", token}, {"profil", "enseignant"}});
  ASSERT_TRUE(teacher);
  EXPECT_EQ(teacher->get_header_value("Location").rfind("/pronote/professeur.html?identifiant=", 0),
            0u);
}

}  // namespace
}  // namespace kavel::sim
