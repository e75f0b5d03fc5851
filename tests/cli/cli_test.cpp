// kavel-cli as a user runs it: a real process against the simulated school.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>

#include "../suite_setup.h"
#include "common/json.h"
#include "sim/server.h"

namespace {

// A normal exit gives 0 to 255, so -1 cannot be confused with a status returned by the program.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs kavel-cli with `args` (and environment assignments in `env`), capturing both streams.
CliRun runCli(const std::string& env, const std::string& args) {
  // mkstemp writes the final name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char errPath[] = "/tmp/kavel-cli-err-XXXXXX";
  int fd = mkstemp(errPath);
  // Only the unique name is needed here; the shell opens the file again through the 2>
  // redirection.
  close(fd);
  // The line is read by a shell, so values with spaces or semicolons must arrive already quoted. A
  // "#" inside a word, as in 5#W16L4, needs no quotes because it starts a comment only at the
  // beginning of a word.
  std::string cmd = "env " + env + " " KAVEL_CLI_BINARY " " + args + " 2>" + errPath;
  CliRun r;
  // Only standard output comes through the pipe. With standard error in a file, one loop can read
  // to the end without the process blocking on a second, full pipe.
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  // Called after the output is read to its end, and it waits for the process, so the error file is
  // complete when it is opened below.
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  if (FILE* e = fopen(errPath, "r")) {
    while ((n = fread(buf.data(), 1, buf.size(), e)) > 0) r.err.append(buf.data(), n);
    fclose(e);
  }
  unlink(errPath);
  return r;
}

// One simulated school serves the whole suite, while each runCli starts a new process. Whatever
// one command writes and a later one reads must therefore have gone through the server.
class CliTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kavel::test::suiteSetupOrExit([] {
      kavel::sim::ServerOptions o;
      o.demoPassword = "pronotevs";
      server_ = new kavel::sim::SimServer(o);
      server_->start();
    });
  }
  static void TearDownTestSuite() {
    server_->stop();
    delete server_;
  }
  std::string url(const std::string& scenario = "") const {
    // With "band=old" the path is /sim;band=old/pronote/, without a scenario it is /pronote/. The
    // semicolon is why callers put scenario addresses in single quotes for the shell.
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
  // The same account signs in under each scenario and must get the same user, whatever the version
  // band or the switches.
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
  // The whole object is compared, so an extra key fails the test, and parsing fails if anything
  // but this one JSON value is on standard error.
  EXPECT_EQ(e, (kavel::Json{{"name", "NativeSecurityError"},
                            {"message", "Pronote demande un PIN de sécurité"}}));

  CliRun withPin = runCli("KAVEL_PASSWORD=Bernard2024 KAVEL_PIN=1234",
                          "--url " + url() + " --username sbernard login");
  EXPECT_EQ(withPin.status, 0) << withPin.err;
  // The PIN must not be repeated in the printed result.
  EXPECT_EQ(withPin.out.find("1234"), std::string::npos);

  // Security steps without a PIN requirement are completed at once.
  CliRun soft = runCli("KAVEL_PASSWORD=Moreau2024", "--url " + url() + " --username tmoreau login");
  EXPECT_EQ(soft.status, 0) << soft.err;
}

// Status 1 means that the operation failed, with a JSON error on standard error; status 2 means
// that the command line itself was refused.
TEST_F(CliTest, FailuresAndUsageErrors) {
  CliRun bad = runCli("KAVEL_PASSWORD=nope", "--url " + url() + " --username jdupont login");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(kavel::Json::parse(bad.err)["name"], "BadCredentialsError");
  // The rejected password must not appear in the error text.
  EXPECT_EQ(bad.err.find("nope"), std::string::npos);

  CliRun expired =
      runCli("KAVEL_PASSWORD=Tilleuls2024",
             "--url '" + url("fail=expired@Identification") + "' --username jdupont login");
  EXPECT_EQ(expired.status, 1);
  EXPECT_EQ(kavel::Json::parse(expired.err)["name"], "SessionExpiredError");

  // No arguments, an unknown option, a password together with a token, an unknown command, and a
  // command without what it needs.
  for (const char* args : {"", "--url x login --bogus 1", "--password a --token b login",
                           "--url x frobnicate", "--url x services"}) {
    CliRun u = runCli("", args);
    EXPECT_EQ(u.status, 2) << args;
  }
}

// Declared here because the next test uses it before its definition further down.
std::string writeTemp(const std::string& text);

// Whatever the server sends, kavel-cli ends with a result or a {name, message} error: a reply
// written in Latin-1 reads with U+FFFD, and a school that accepts and never answers stops at
// the configured limits (short ones here) with a clear error.
TEST_F(CliTest, HostileServersNeverAbortIt) {
  CliRun latin1 = runCli("KAVEL_PASSWORD=Tilleuls2024", "--url '" + url("latin1=ListeMessagerie") +
                                                            "' --username jdupont discussions");
  ASSERT_EQ(latin1.status, 0) << latin1.err;
  // The literal is split because "e" is a hex digit: written together, \xBD and "e" would be read
  // as one longer escape. EF BF BD is U+FFFD in UTF-8, standing for the single byte E9.
  const std::string replacedSubject =
      "Sortie au mus\xEF\xBF\xBD"
      "e";  // é sent as E9
  bool replaced = false;
  const kavel::Json list = kavel::Json::parse(latin1.out);
  // Looks through the whole list, so the test does not depend on the position of this discussion.
  for (const auto& item : list["items"]) replaced = replaced || item["subject"] == replacedSubject;
  EXPECT_TRUE(replaced) << latin1.out;

  // The stall limit of 1 second comes back in the expected message as "for 1 s", which shows that
  // the value from the file is the one applied.
  const std::string config =
      writeTemp(R"({"network": {"connectTimeoutMs": 500, "stallTimeoutSeconds": 1}})");
  CliRun silent =
      runCli("KAVEL_PASSWORD=Tilleuls2024",
             "--config " + config + " --url '" + url("hang=page") + "' --username jdupont login");
  EXPECT_EQ(silent.status, 1);
  const auto error = kavel::Json::parse(silent.err);
  EXPECT_EQ(error["name"], "TimeoutError");
  EXPECT_NE(error["message"].get<std::string>().find("no data from the server for 1 s"),
            std::string::npos);
  unlink(config.c_str());
}

// Returns the path of a new file holding the text; the caller removes it. Empty text is allowed
// and simply reserves a name.
std::string writeTemp(const std::string& text) {
  char path[] = "/tmp/kavel-cli-in-XXXXXX";
  int fd = mkstemp(path);
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ADD_FAILURE();
  close(fd);
  return path;
}

// Every teacher command prints its local function's JSON; writes are seen by the next read.
TEST_F(CliTest, TeacherCommandsPrintTheirJson) {
  using kavel::Json;
  // A Monday whose timetable carries weekNumber 16, the week also used in the lesson id 5#W16L4,
  // in the diary file and in the commands below.
  const std::string monday = "2026-12-14";
  // Input for cahier-save. Its one attachment is what cahier-load must count and what the resource
  // command must list by name.
  const std::string cahier = writeTemp(R"({"courseId": "5#W16L4", "weekNumber": 16, "entries": [
    {"id": -1, "operation": 1, "published": true, "contents": [{"id": -2, "operation": 1,
     "category": {"id": "0", "kind": 1}, "educationalPath": -1, "themes": [],
     "description": "<div>Chapitre 5</div>",
     "attachments": [{"id": "11#F1", "kind": 1, "name": "Fiche exercices.pdf", "operation": 1}]}],
     "homework": []}]})");
  const std::string recipients =
      writeTemp(R"([{"id": "3#P0200", "name": "DURAND Anne", "kind": 3}])");
  // Created empty to have a unique path; the attachment command then fills it through --out.
  const std::string pdf = writeTemp("");
  // The order of the table matters: cahier-save comes before the commands that read the lesson
  // back, and send before the messages command that looks for its text.
  struct Case {
    std::string args;
    std::function<void(const Json&)> check;
  } cases[] = {
      {"classes", [](const Json& j) { EXPECT_EQ(j[0]["name"], "4B"); }},
      {"periods", [](const Json& j) { EXPECT_EQ(j[0]["name"], "Trimestre 1"); }},
      {"timetable --date " + monday,
       [](const Json& j) { EXPECT_EQ(j["classes"][0]["weekNumber"], 16); }},
      {"services --class 4B", [](const Json& j) { EXPECT_EQ(j.size(), 2u); }},
      {"students --class 4B1", [](const Json& j) { EXPECT_EQ(j.size(), 2u); }},
      {"grades --class 4B --service MATHEMATIQUES --period 'Trimestre 1'",
       [](const Json& j) { EXPECT_EQ(j["assignments"][0]["name"], "Fractions"); }},
      {"bulletin --student albert --class 4B",
       [](const Json& j) { EXPECT_EQ(j["subjects"][0]["averages"]["student"], 13.75); }},
      // The large class: 35 students, 30 assessments in the period, one student arrived late.
      {"grades --class 5C --period 'Trimestre 1'",
       [](const Json& j) {
         EXPECT_EQ(j["students"].size(), 35u);
         // ASSERT, because the lines below index up to 29. It leaves only this lambda, so the loop
         // over the commands still goes on.
         ASSERT_EQ(j["assignments"].size(), 30u);
         EXPECT_EQ(j["assignments"][0]["grades"].size(), 35u);
         // Index 34 is the last of the 35 students, the late arrival: not in the class for the
         // first assessment, but in it for the last, index 29.
         EXPECT_TRUE(j["assignments"][0]["grades"][34]["notInClass"]);
         EXPECT_FALSE(j["assignments"][29]["grades"][34]["notInClass"]);
       }},
      {"bulletin --student 'ABADIE Camille' --class 5C",
       [](const Json& j) { EXPECT_EQ(j["subjects"].size(), 6u); }},
      {"resources --from " + monday, [](const Json& j) { EXPECT_EQ(j[0]["weekNumber"], 16); }},
      {"cahier-save --file " + cahier, [](const Json& j) { EXPECT_TRUE(j.contains("contentId")); }},
      {"cahier-load --course 5#W16L4 --week 16",
       [](const Json& j) { EXPECT_EQ(j["entries"][0]["contents"][0]["attachments"].size(), 1u); }},
      {"resource --id 6#5#W16L4",
       [](const Json& j) {
         EXPECT_EQ(j["contents"][0]["files"][0]["name"], "Fiche exercices.pdf");
       }},
      {"homework --id 6#5#W16L4", [](const Json& j) { EXPECT_TRUE(j.is_array()); }},
      {"attendance --course 5#W16L4 --date " + monday,
       [](const Json& j) { EXPECT_EQ(j["totalCount"], 1); }},
      {"discussions",
       [](const Json& j) { EXPECT_EQ(j["items"][0]["subject"], "Sortie au musée"); }},
      {"send --index 0 --content 'Merci, à lundi.'",
       [](const Json& j) { EXPECT_TRUE(j.is_null()); }},
      {"messages --index 0 --no-mark-read",
       [](const Json& j) {
         // Searches the dumped text, so the sent reply is found wherever it stands among the
         // messages.
         EXPECT_NE(j["sents"].dump().find("Merci, à lundi."), std::string::npos);
       }},
      {"recipients", [](const Json& j) { EXPECT_EQ(j[0]["name"], "DURAND Anne"); }},
      {"new-discussion --subject 'Conseil de classe' --content 'Ordre du jour' --recipients " +
           recipients,
       [](const Json& j) { EXPECT_TRUE(j.is_null()); }},
      {"attachment --url '" + server_->origin() +
           "/pronote/FichiersExternes/Bulletins%204B.pdf' --out " + pdf,
       [&pdf](const Json& j) {
         // With --out the content goes to the file, so the JSON gives its type and path and leaves
         // out the base64 field.
         EXPECT_EQ(j["contentType"], "application/pdf");
         EXPECT_EQ(j["path"], pdf);
         EXPECT_FALSE(j.contains("base64"));
       }},
  };
  for (const auto& c : cases) {
    CliRun r =
        runCli("KAVEL_PASSWORD=Tilleuls2024", "--url " + url() + " --username jdupont " + c.args);
    // Stops at the first command that fails, since later ones may read what it should have
    // written; the message names the command and its error.
    ASSERT_EQ(r.status, 0) << c.args << "\n" << r.err;
    c.check(Json::parse(r.out));
  }
  FILE* f = fopen(pdf.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Five zeroed bytes for four read, so the text ends in a null for the string comparison below.
  // "%PDF" is how a PDF file begins.
  char head[5] = {};
  EXPECT_EQ(fread(head, 1, 4, f), 4u);
  fclose(f);
  EXPECT_STREQ(head, "%PDF");

  CliRun ics =
      runCli("KAVEL_PASSWORD=Tilleuls2024",
             "--url " + url() + " --username jdupont timetable --format ics --date " + monday);
  // rfind with position 0 matches only at the start, so this checks that the output begins with
  // the calendar header and has nothing before it.
  EXPECT_EQ(ics.out.rfind("BEGIN:VCALENDAR", 0), 0u);
  for (const auto& path : {cahier, recipients, pdf}) unlink(path.c_str());
}

}  // namespace
