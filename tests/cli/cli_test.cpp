// kavel-cli as a user runs it: a real process against the simulated school.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "common/json.h"
#include "sim/server.h"

namespace {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs kavel-cli with `args` (and environment assignments in `env`), capturing both streams.
CliRun runCli(const std::string& env, const std::string& args) {
  char errPath[] = "/tmp/kavel-cli-err-XXXXXX";
  int fd = mkstemp(errPath);
  close(fd);
  std::string cmd = "env " + env + " " KAVEL_CLI_BINARY " " + args + " 2>" + errPath;
  CliRun r;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  if (FILE* e = fopen(errPath, "r")) {
    while ((n = fread(buf.data(), 1, buf.size(), e)) > 0) r.err.append(buf.data(), n);
    fclose(e);
  }
  unlink(errPath);
  return r;
}

class CliTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kavel::sim::ServerOptions o;
    o.demoPassword = "pronotevs";
    server_ = new kavel::sim::SimServer(o);
    server_->start();
  }
  static void TearDownTestSuite() {
    server_->stop();
    delete server_;
  }
  std::string url(const std::string& scenario = "") const {
    return server_->origin() + (scenario.empty() ? "" : "/sim;" + scenario) + "/pronote/";
  }
  static kavel::sim::SimServer* server_;
};
kavel::sim::SimServer* CliTest::server_ = nullptr;

TEST_F(CliTest, LoginInEveryVersionBandAndSwitchCombination) {
  const char* scenarios[] = {"band=old",
                             "band=mid",
                             "band=new",
                             "band=old;skip=enc",
                             "band=mid;skip=comp",
                             "band=new;skip=enc,comp",
                             "band=new;key=builtin"};
  for (const char* s : scenarios) {
    CliRun r =
        runCli("KAVEL_PASSWORD=Tilleuls2024", "--url '" + url(s) + "' --username jdupont login");
    ASSERT_EQ(r.status, 0) << s << ": " << r.err;
    auto j = kavel::Json::parse(r.out);
    EXPECT_EQ(j["user"]["name"], "DUPONT Jean") << s;
    // The reconnection token is never printed, only its presence and length.
    EXPECT_TRUE(j["refreshInfo"]["token"]["present"].get<bool>()) << s;
  }
}

TEST_F(CliTest, PinRequirementWithAndWithoutPin) {
  CliRun noPin =
      runCli("KAVEL_PASSWORD=Bernard2024", "--url " + url() + " --username sbernard login");
  EXPECT_EQ(noPin.status, 1);
  auto e = kavel::Json::parse(noPin.err);
  EXPECT_EQ(e, (kavel::Json{{"name", "NativeSecurityError"},
                            {"message", "Pronote demande un PIN de sécurité"}}));

  CliRun withPin = runCli("KAVEL_PASSWORD=Bernard2024 KAVEL_PIN=1234",
                          "--url " + url() + " --username sbernard login");
  EXPECT_EQ(withPin.status, 0) << withPin.err;
  EXPECT_EQ(withPin.out.find("1234"), std::string::npos);

  // Security steps without a PIN requirement are completed at once.
  CliRun soft = runCli("KAVEL_PASSWORD=Moreau2024", "--url " + url() + " --username tmoreau login");
  EXPECT_EQ(soft.status, 0) << soft.err;
}

TEST_F(CliTest, FailuresAndUsageErrors) {
  CliRun bad = runCli("KAVEL_PASSWORD=nope", "--url " + url() + " --username jdupont login");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(kavel::Json::parse(bad.err)["name"], "BadCredentialsError");
  EXPECT_EQ(bad.err.find("nope"), std::string::npos);

  CliRun expired =
      runCli("KAVEL_PASSWORD=Tilleuls2024",
             "--url '" + url("fail=expired@Identification") + "' --username jdupont login");
  EXPECT_EQ(expired.status, 1);
  EXPECT_EQ(kavel::Json::parse(expired.err)["name"], "SessionExpiredError");

  for (const char* args : {"", "--url x login --bogus 1", "--password a --token b login",
                           "--url x frobnicate", "--url x services"}) {
    CliRun u = runCli("", args);
    EXPECT_EQ(u.status, 2) << args;
  }
}

}  // namespace
