// The simulated school over real HTTP: start pages per band, switch and quoting style, the
// failure pages and their phrases, the server description, the ENT portal, the control pages,
// and the program itself started as a subprocess.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "mini_client.h"
#include "sim/server.h"

namespace kavel::simtest {
namespace {

// A new server for each test means that counters, sessions and tickets start afresh, so these
// tests can expect exact numbers. The port is chosen by the system, as testOptions() asks for port
// 0.
class SimPages : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<sim::SimServer>(testOptions());
    port = server->start();
  }
  std::string get(const std::string& path, int* status = nullptr) {
    httplib::Client c("127.0.0.1", port);
    auto res = c.Get(path.c_str());
    // The marker text makes later searches fail visibly when the server is silent. In that case
    // *status keeps its earlier value, which matters to tests that reuse one variable for several
    // requests.
    if (!res) return "<no answer>";
    if (status) *status = res->status;
    return res->body;
  }
  std::unique_ptr<sim::SimServer> server;
  int port = 0;
};

// A start page query with the version and the two skip flags that the mini client should derive
// from it.
struct PageCase {
  std::string query;
  std::string version;
  bool skipEncryption;
  bool skipCompression;
};

// The expected flags have the same meaning in each row, but the page expresses them in opposite
// ways. Before 2025.1.3 the members sCrA and sCoA say what to skip; from that version on CrA and
// CoA say what is enabled, and an absent one reads as false. So skip=enc gives sCrA true at
// 2024.3.8 and no true CrA at 2025.1.3, and both end as skipEncryption = true.
TEST_F(SimPages, StartPagesCarryVersionAndSwitchesOfEachBand) {
  const PageCase cases[] = {
      {"band=old", "2024.3.8", false, false},
      {"band=old&skip=enc", "2024.3.8", true, false},
      {"band=old&skip=comp", "2024.3.8", false, true},
      {"band=old&skip=enc,comp", "2024.3.8", true, true},
      {"band=mid", "2024.3.9", false, false},
      {"band=mid-last&skip=enc,comp", "2025.1.2", true, true},
      {"band=new", "2025.1.3", false, false},
      {"band=new&skip=enc", "2025.1.3", true, false},
      {"band=new&skip=comp&switches=false", "2025.1.3", false, true},
      {"v=2025.2.4&skip=enc,comp", "2025.2.4", true, true},
      {"", "2025.1.5", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    MiniClient client(port);
    client.openPage("", c.query);
    EXPECT_EQ(client.ctx.version.toString(), c.version);
    EXPECT_EQ(client.ctx.skipEncryption, c.skipEncryption);
    EXPECT_EQ(client.ctx.skipCompression, c.skipCompression);
    EXPECT_EQ(client.start["a"], 8);
    EXPECT_TRUE(client.start.contains("MR"));
    EXPECT_EQ(client.start["ER"], "10001");
  }
}

TEST_F(SimPages, NewBandLeavesDisabledSwitchesOutAndOldBandUsesTheSkipPair) {
  MiniClient n(port);
  n.openPage("", "band=new&skip=enc&decoy=0");
  // The raw members are checked here because the client's flags would hide the difference between
  // an absent member and a false one.
  EXPECT_FALSE(n.start.contains("CrA"));
  EXPECT_EQ(n.start["CoA"], true);
  EXPECT_FALSE(n.start.contains("sCrA"));
  MiniClient o(port);
  o.openPage("", "band=old&skip=comp&decoy=0");
  EXPECT_EQ(o.start["sCoA"], true);
  EXPECT_FALSE(o.start.contains("sCrA"));
  EXPECT_FALSE(o.start.contains("CoA"));
}

TEST_F(SimPages, QuotingStylesParseToTheSameRecord) {
  Json records[3];
  const char* styles[] = {"single", "double", "single-names"};
  for (int i = 0; i < 3; ++i) {
    MiniClient c(port);
    // The style is given in the path here and in the query string at the end of the test, so both
    // ways of passing a scenario option are covered.
    c.openPage(std::string("/sim;quote=") + styles[i], "band=old&skip=enc");
    records[i] = c.start;
    // The session number and the key modulus belong to one page load, so they are left out and
    // only the remaining members are compared.
    records[i].erase("h");
    records[i].erase("MR");
  }
  EXPECT_EQ(records[0], records[1]);
  EXPECT_EQ(records[0], records[2]);
  EXPECT_NE(get("/pronote/professeur.html?quote=single").find("h:'"), std::string::npos);
  EXPECT_NE(get("/pronote/professeur.html?quote=double").find("\"h\":\""), std::string::npos);
  EXPECT_NE(get("/pronote/professeur.html?quote=single-names").find("'h':'"), std::string::npos);
}

TEST_F(SimPages, BuiltInKeyPagesHaveNoKeyAndCarryHttp) {
  MiniClient c(port);
  c.openPage("/sim;key=builtin;http=1");
  // Without MR and ER the client's uuid() goes by the http member: true means the built-in key,
  // false means the IV is sent in plain base64.
  EXPECT_FALSE(c.start.contains("MR"));
  EXPECT_FALSE(c.start.contains("ER"));
  EXPECT_EQ(c.start["http"], true);
  MiniClient m(port);
  m.openPage("/sim;key=builtin", "", "mobile.professeur.html");
  EXPECT_EQ(m.start["http"], false);
  EXPECT_NE(m.html.find("EspaceMobile"), std::string::npos);
}

TEST_F(SimPages, PageFailuresContainTheirPhrases) {
  const std::pair<std::string, std::string> cases[] = {
      {"ip", "Votre adresse IP est provisoirement suspendue"},
      {"closed", "Le site n'est pas disponible"},
      {"busy", "Le site est momentanément indisponible"},
  };
  for (const auto& [fail, phrase] : cases) {
    SCOPED_TRACE(fail);
    std::string html = get("/pronote/professeur.html?fail=" + fail);
    EXPECT_NE(html.find(phrase), std::string::npos);
    // These pages still show a version but have no Start call, so a client can recognise the
    // server and must then look for the phrase.
    EXPECT_TRUE(pageVersion(html).has_value());
    EXPECT_EQ(html.find("Start"), std::string::npos);
  }
  std::string none = get("/sim;fail=noversion/pronote/professeur.html");
  EXPECT_FALSE(pageVersion(none).has_value());
  std::string garbled = get("/pronote/professeur.html?fail=garbled");
  EXPECT_TRUE(pageVersion(garbled).has_value());
  // This is the error parseStartObject raises itself when it cannot find the text between "Start("
  // and ")}catch".
  EXPECT_THROW(parseStartObject(garbled), std::runtime_error);
}

TEST_F(SimPages, UnknownAddressesAndBadScenariosAreRefused) {
  int status = 0;
  EXPECT_NE(get("/pronote/eleve.html", &status).find("La page demandée n'existe pas"),
            std::string::npos);
  EXPECT_EQ(status, 404);
  // A bad scenario gives 400 and names the faulty option, unlike the 404 of an unknown page.
  EXPECT_NE(get("/sim;band=nope/pronote/professeur.html", &status).find("band"), std::string::npos);
  EXPECT_EQ(status, 400);
  get("/sim;colour=blue/pronote/professeur.html", &status);
  EXPECT_EQ(status, 400);
  // The client's own page parameters are not scenario options.
  get("/pronote/professeur.html?fd=1&login=true&bydlg=X", &status);
  EXPECT_EQ(status, 200);
}

TEST_F(SimPages, ServerDescription) {
  Json info =
      Json::parse(get("/pronote/infoMobileApp.json?id=0D264427-EEFC-4810-A9E9-346942A862A4"));
  EXPECT_EQ(info["nomEtab"], "Collège Simulé des Tilleuls");
  EXPECT_EQ(info["espaces"][0]["URL"], "professeur.html");
  EXPECT_EQ(info["CAS"]["actif"], true);
  EXPECT_EQ(info["CAS"]["casURL"], server->origin() + "/cas/login");
  Json noCas = Json::parse(get("/sim;cas=0/pronote/infoMobileApp.json"));
  EXPECT_EQ(noCas["CAS"]["actif"], false);
  EXPECT_FALSE(noCas["CAS"].contains("casURL"));
}

TEST_F(SimPages, EntPortalHandsOverAOneTimeTicket) {
  httplib::Client c("127.0.0.1", port);
  EXPECT_NE(get("/cas/login?service=/pronote/professeur.html").find("name=\"password\""),
            std::string::npos);
  auto bad = c.Post("/cas/login", "username=jean.dupont&password=faux&service=/x",
                    "application/x-www-form-urlencoded");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 303);
  // Redirections stay on this server whatever the service says.
  auto ok = c.Post("/cas/login",
                   "username=jean.dupont&password=ent-Tilleuls&service=https%3A%2F%2Fevil.example",
                   "application/x-www-form-urlencoded");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 302);
  std::string location = ok->get_header_value("Location");
  ASSERT_EQ(location.rfind("/pronote/professeur.html?identifiant=ST-", 0), 0u) << location;

  MiniClient first(port);
  // Only the part after "?" is passed on, since openPage() builds the path itself.
  first.openPage("", location.substr(location.find('?') + 1));
  EXPECT_EQ(first.start["e"], "jean.dupont");
  EXPECT_EQ(first.start["g"], 3);
  // Members e and f are the user name and the one-time secret with which the ENT login of the
  // protocol tests authenticates.
  EXPECT_EQ(first.start["f"].get<std::string>().size(), 48u);
  // The ticket is spent.
  MiniClient again(port);
  again.openPage("", location.substr(location.find('?') + 1));
  // A spent ticket still gets a start page, but one without a user.
  EXPECT_FALSE(again.start.contains("e"));
}

TEST_F(SimPages, StatsCountConnectionsRequestsAndPages) {
  httplib::Client reset("127.0.0.1", port);
  reset.Post("/__sim/stats/reset", "", "text/plain");
  // Closes the connection used for the reset, so that the requests counted below come from one new
  // connection.
  reset.stop();
  httplib::Client c("127.0.0.1", port);
  c.set_keep_alive(true);
  for (int i = 0; i < 3; ++i) c.Get("/pronote/professeur.html");
  Json stats = Json::parse(c.Get("/__sim/stats")->body);
  EXPECT_EQ(stats["pages"], 3);
  // Three pages plus the statistics request itself, which is counted before its answer is written.
  EXPECT_EQ(stats["requests"], 4);
  EXPECT_EQ(stats["connections"], 1);  // one kept-alive connection
}

TEST_F(SimPages, DelayAndHangOptions) {
  // The fixture's server has no delay, so it is shut down and replaced by one with other options;
  // port must be updated with it.
  server.reset();
  auto o = testOptions();
  o.delayMs = 30;
  o.hangPaths = {"/pronote/silence"};
  server = std::make_unique<sim::SimServer>(o);
  port = server->start();
  httplib::Client c("127.0.0.1", port);
  // One second is enough to show a hang and far above the 30 ms delay, so the delayed page still
  // arrives in time.
  c.set_read_timeout(1, 0);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(c.Get("/pronote/professeur.html"));
  // Only the lower bound is checked, because a busy machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(30));
  EXPECT_FALSE(c.Get("/pronote/silence"));  // no answer within the client's limit
  EXPECT_FALSE(c.Get("/pronote/professeur.html?hang=page"));
  server->stop();  // releases the held requests
}

// Runs the real program, reads the port from its first output line, then checks that SIGTERM ends
// it cleanly.
TEST(SimProgram, PrintsItsPortAndServes) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the child in the order added: the pipe's write end becomes standard
  // output, then the unused read end is closed.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // Port 0 lets the system pick a free port, which is why the number has to be read back. The
  // array must end with a null pointer.
  char* argv[] = {const_cast<char*>(KAVEL_SIM_BINARY), const_cast<char*>("--port"),
                  const_cast<char*>("0"), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, KAVEL_SIM_BINARY, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds a write end, the pipe never reports its end, and fgets would block for
  // ever if the program died without printing.
  close(out[1]);
  FILE* f = fdopen(out[0], "r");
  char line[128] = {};
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  int port = 0;
  EXPECT_EQ(std::sscanf(line, "listening 127.0.0.1:%d", &port), 1) << line;
  httplib::Client c("127.0.0.1", port);
  auto res = c.Get("/pronote/professeur.html");
  ASSERT_TRUE(res);
  EXPECT_NE(res->body.find("Start ("), std::string::npos);
  c.stop();
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  // Also closes out[0], which fdopen took over.
  fclose(f);
  // A process killed by the signal would not count as exited, so this demands that the program
  // handles SIGTERM and returns 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace kavel::simtest
