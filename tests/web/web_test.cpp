// kavel-web's endpoints over real HTTP, signed in to the simulated school: each endpoint's
// success and failure shapes, the bearer rules, the PIN step, renewal and expiry, the attempt
// limit, labels and the unavailable features.
#include <functional>
#include <regex>
#include <vector>

#include "pronote/crypto.h"
#include "session/native_auth.h"
#include "session/session_commands.h"
#include "web_fixture.h"

namespace kavel::webtest {
namespace {

// Slot 0 is created at the first call and then reused, so the tests below share its state; a test
// that would use up a limit needs a server of its own.
WebUnderTest& shared() { return sharedWeb(0); }

// Stops the shared servers before the program ends.
[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new SharedServersEnvironment);

// yyyy-mm-dd of a plain record date "dd/mm/yyyy HH:MM".
std::string dayOf(const std::string& plain) {
  // "15/12/2026 08:00" becomes "2026-12-15". The text must have at least six characters, or substr
  // throws.
  return plain.substr(6, 4) + "-" + plain.substr(3, 2) + "-" + plain.substr(0, 2);
}

// The first lesson of the week of 14 December 2026 that has a roll call.
Json firstLesson(const std::string& token) {
  // The check below is an EXPECT because an ASSERT can only be used in a function that returns
  // void.
  auto r = getWith(shared().client(), "/api/timetable?date=2026-12-14", token);
  EXPECT_TRUE(r && r->status == 200);
  // Held in a named variable: a loop over parsed(r)["classes"] could refer into a temporary that
  // is already destroyed.
  const Json week = parsed(r);
  // A missing "canceled" reads as false and keeps the item, while a missing "subject" reads as
  // null and drops it. The id is required because callers build their requests from it.
  for (const Json& item : week["classes"])
    if (item.value("canceled", false) == false && item.contains("id") &&
        item.value("subject", Json()).is_object())
      return item;
  ADD_FAILURE() << "no lesson in the week";
  // The failure is already recorded; an empty object lets callers go on with their own default
  // values.
  return Json::object();
}

TEST(WebHealth, AnswersWithTheBrowserContentPolicy) {
  auto r = shared().client().Get("/api/health");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(parsed(r)["status"], "ok");
  // Compared with the function's result instead of a copied text, so a change of policy needs no
  // edit here.
  EXPECT_EQ(r->get_header_value("Content-Security-Policy"), web::browserContentPolicy());
}

// Checks the shape of a successful sign-in: who signed in, the bearer token, and which
// reconnection data leaves the server.
TEST(WebSignIn, GivesAnOpaqueTokenTheUserAndNoPronoteToken) {
  auto r = postJson(shared().client(), "/api/auth/login", loginBody("jdupont", kPassword));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  Json j = parsed(r);
  EXPECT_EQ(j["user"]["name"], "DUPONT Jean");
  EXPECT_TRUE(j["user"].contains("establishment"));
  // regex_match must cover the whole string, so the token is exactly 64 lower-case hexadecimal
  // digits, with nothing before or after.
  EXPECT_TRUE(std::regex_match(j["token"].get<std::string>(), std::regex("[0-9a-f]{64}")));
  // The reconnection data the browser keeps: no Pronote token, which stays on the server.
  ASSERT_TRUE(j.contains("refreshInfo"));
  EXPECT_FALSE(j["refreshInfo"].contains("token"));
  EXPECT_FALSE(j["refreshInfo"].value("deviceUUID", "").empty());
}

TEST(WebSignIn, FailuresAnswerWithAStatusAndAFrenchError) {
  // The statuses tell the causes apart: 401 for refused credentials, 403 for an inactive account,
  // 400 for a body that is incomplete or has an unusable address, 502 when the school server does
  // not answer. The last case relies on nothing listening on port 9 of the local machine.
  struct Case {
    const char* what;
    Json body;
    int status;
  } cases[] = {
      {"wrong password", loginBody("jdupont", "mauvais"), 401},
      {"unknown user", loginBody("inconnu", "mauvais"), 401},
      {"inactive account", loginBody("prousseau", "Rousseau2024"), 403},
      {"nothing", Json::object(), 400},
      {"no password", Json{{"pronoteUrl", pronoteUrl()}, {"username", "jdupont"}}, 400},
      {"not an address",
       Json{{"pronoteUrl", "file:///etc/passwd"}, {"username", "a"}, {"password", "b"}}, 400},
      {"token without its device",
       Json{{"pronoteUrl", pronoteUrl()}, {"username", "jdupont"}, {"pronoteToken", "x"}}, 400},
      {"server not answering",
       Json{{"pronoteUrl", "http://127.0.0.1:9/pronote/"}, {"username", "a"}, {"password", "b"}},
       502},
  };
  // Its own server: refusals count against the address.
  WebUnderTest web;
  for (const Case& c : cases) {
    auto r = postJson(web.client(), "/api/auth/login", c.body);
    // Without a response there is nothing to read below, so this ends the test; the EXPECT checks
    // let the remaining cases run.
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    Json j = parsed(r);
    EXPECT_FALSE(j.value("error", "").empty()) << c.what;
    EXPECT_FALSE(j.contains("token")) << c.what;
    // Texts the teacher reads are French sentences, never a kind name.
    EXPECT_EQ(j.value("error", "").find("Error"), std::string::npos) << c.what;
  }
}

// A body that cannot be parsed must still get a JSON answer with an error text: parsed gives null
// for any other body, and value throws on null, which fails the test.
TEST(WebSignIn, NotANonJsonBody) {
  auto r = shared().client().Post("/api/auth/login", "pas du json", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_FALSE(parsed(r).value("error", "").empty());
}

TEST(WebBearer, UnknownMissingOrMalformedTokensGet401) {
  // A real token is needed for the "another scheme" and "lower-case scheme" cases: only the word
  // before it is wrong, so the 401 comes from the scheme and not from the token.
  const std::string token = signIn(shared());
  struct Case {
    const char* what;
    httplib::Headers headers;
  } cases[] = {
      {"no header", {}},
      {"empty bearer", {{"Authorization", "Bearer "}}},
      {"unknown token", {{"Authorization", "Bearer " + std::string(64, 'a')}}},
      {"another scheme", {{"Authorization", "Basic " + token}}},
      {"lower-case scheme", {{"Authorization", "bearer " + token}}},
  };
  // Three paths times five headers, 15 requests, which must all get the same status and text, so
  // the answer does not tell which rule was broken.
  for (const char* path : {"/api/timetable", "/api/gradebook/classes", "/api/attendance/pending"}) {
    for (const Case& c : cases) {
      auto r = shared().client().Get(path, c.headers);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 401) << path << " " << c.what;
      EXPECT_EQ(parsed(r)["error"], "Session expirée") << path << " " << c.what;
    }
  }
  // Shows that the token used with the wrong schemes was valid all along and that those refusals
  // did not sign it out.
  auto known = getWith(shared().client(), "/api/gradebook/classes", token);
  ASSERT_TRUE(known);
  EXPECT_EQ(known->status, 200);
}

// One table of read endpoints, each with a small check on its body. Two rows need a real lesson,
// so its id and day are fetched first and put into their paths.
TEST(WebData, EveryReadAnswersWithTheCoreRecords) {
  const std::string token = signIn(shared());
  const Json lesson = firstLesson(token);
  // The id goes into a query string, where a character such as & or # would otherwise cut it
  // short.
  const std::string courseId = pronote::encodeURIComponent(lesson.value("id", ""));
  // The default date has the length dayOf needs, so when no lesson was found this gives
  // "2000-01-01" instead of throwing.
  const std::string day = dayOf(lesson.value("startDate", "01/01/2000 00:00"));
  struct Case {
    std::string path;
    // Called only once the status and content type have been checked, so it can look at the
    // records alone.
    std::function<void(const Json&)> check;
  } cases[] = {
      {"/api/timetable?date=2026-12-14",
       [](const Json& j) { EXPECT_EQ(j["classes"][0]["weekNumber"], 16); }},
      {"/api/timetable/ics?date=2026-12-14",
       [](const Json& j) {
         // rfind with position 0 looks only at the start of the text, so a result of 0 means that
         // it begins with this prefix.
         EXPECT_EQ(j["ics"].get<std::string>().rfind("BEGIN:VCALENDAR", 0), 0u);
       }},
      {"/api/gradebook/classes", [](const Json& j) { EXPECT_EQ(j[0]["name"], "4B"); }},
      {"/api/gradebook/periods", [](const Json& j) { EXPECT_EQ(j[0]["name"], "Trimestre 1"); }},
      {"/api/gradebook/services?class=4B", [](const Json& j) { EXPECT_EQ(j.size(), 2u); }},
      {"/api/gradebook/students?class=4B&period=Trimestre%201",
       [](const Json& j) { EXPECT_FALSE(j.empty()); }},
      {"/api/gradebook/grades?class=4B&service=MATHEMATIQUES&period=Trimestre%201",
       [](const Json& j) { EXPECT_EQ(j["assignments"][0]["name"], "Fractions"); }},
      {"/api/discussions",
       [](const Json& j) {
         // Only the shape is checked here, so empty lists pass too.
         EXPECT_TRUE(j["items"].is_array());
         EXPECT_TRUE(j["folders"].is_array());
       }},
      {"/api/discussions/recipients?kind=3", [](const Json& j) { EXPECT_FALSE(j.empty()); }},
      {"/api/assignments?from=2026-12-14&to=2026-12-18",
       [](const Json& j) { EXPECT_FALSE(j.empty()); }},
      {"/api/assignments?week=2026-12-14",
       [](const Json& j) {
         // Needed before the loop, which would pass without checking anything on an empty list.
         EXPECT_FALSE(j.empty());
         for (const Json& r : j)
           EXPECT_NE(r.value("startDate", "").find("/12/2026"), std::string::npos);
       }},
      {"/api/attendance/sheet?courseId=" + courseId + "&date=" + day,
       [](const Json& j) { EXPECT_TRUE(j["students"].is_array()); }},
      {"/api/cahier/load?courseId=" + courseId + "&weekNumber=16",
       [](const Json& j) { EXPECT_TRUE(j["entries"].is_array()); }},
      {"/api/attendance/pending",
       [](const Json& j) {
         EXPECT_TRUE(j["pendingAttendance"].is_array());
         EXPECT_TRUE(j["pendingCahier"].is_array());
       }},
  };
  for (const Case& c : cases) {
    auto r = getWith(shared().client(), c.path, token);
    ASSERT_TRUE(r) << c.path;
    // A refused path ends the whole test here, so the rows after it are not tried.
    ASSERT_EQ(r->status, 200) << c.path << ": " << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type").rfind("application/json", 0), 0u) << c.path;
    c.check(parsed(r));
  }
}

// Follows one diary record from the week's list to its resource and then to the homework under the
// same path, so each step depends on the one before.
TEST(WebData, DiaryResourceAndItsHomework) {
  const std::string token = signIn(shared());
  auto week = getWith(shared().client(), "/api/assignments?week=2026-12-14", token);
  ASSERT_TRUE(week && week->status == 200);
  std::string id;
  // Takes the first record not marked as lacking a resource; one without the "hasResource" field
  // counts as having it.
  for (const Json& r : parsed(week))
    if (r.value("hasResource", true)) {
      id = r.value("id", "");
      break;
    }
  // An empty id would ask for a path with no record in it; stopping here prints the week's answer
  // instead.
  ASSERT_FALSE(id.empty()) << week->body;
  // Encoding keeps a slash inside the id from splitting it into two path segments.
  const std::string path = "/api/assignments/resource/" + pronote::encodeURIComponent(id);
  auto resource = getWith(shared().client(), path, token);
  ASSERT_TRUE(resource);
  ASSERT_EQ(resource->status, 200) << resource->body;
  EXPECT_TRUE(parsed(resource)["contents"].is_array()) << resource->body;
  auto homework = getWith(shared().client(), path + "/homework", token);
  ASSERT_TRUE(homework);
  ASSERT_EQ(homework->status, 200) << homework->body;
  EXPECT_TRUE(parsed(homework).is_array());
}

// Signed-in requests with a missing, unknown or malformed parameter must get 400 and a readable
// text, while an unknown path gets 404.
TEST(WebData, BadRequestsAnswer400WithAFrenchError) {
  const std::string token = signIn(shared());
  struct Case {
    std::string path;
    int status;
  } cases[] = {
      {"/api/gradebook/services", 400},                       // no class
      {"/api/gradebook/grades?service=MATHEMATIQUES", 400},   // no class
      {"/api/gradebook/services?class=9Z", 400},              // unknown class
      {"/api/gradebook/bulletin?class=4B", 400},              // no student
      {"/api/cahier/load?courseId=1", 400},                   // no week
      {"/api/cahier/load?courseId=1&weekNumber=seize", 400},  // not a number
      {"/api/attendance/sheet?courseId=1", 400},              // no date
      {"/api/discussions/recipients?kind=x", 400},
      {"/api/assignments?week=lundi", 400},
      {"/api/inconnu", 404},
  };
  for (const Case& c : cases) {
    auto r = getWith(shared().client(), c.path, token);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.path << ": " << r->body;
    const std::string error = parsed(r).value("error", "");
    EXPECT_FALSE(error.empty()) << c.path;
    // An error kind name would contain "Error", so finding that word means an internal name
    // reached the teacher.
    EXPECT_EQ(error.find("Error"), std::string::npos) << c.path << ": " << error;
  }
  // The token still works after refused requests.
  auto ok = getWith(shared().client(), "/api/gradebook/classes", token);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
}

TEST(WebData, ReportCardCarriesTheTeacherAndAPdfTicket) {
  const std::string token = signIn(shared());
  auto students = getWith(shared().client(), "/api/gradebook/students?class=4B", token);
  ASSERT_TRUE(students && students->status == 200);
  // Copies the name out of the temporary document. The first student of the class will do, as the
  // test needs no particular one.
  const std::string student = parsed(students)[0]["name"];
  httplib::Params params{{"student", student}, {"classId", "4B"}};
  // This form of Get adds the parameters to the path and encodes them, which a student name with a
  // space or an accent needs.
  auto r = shared().client().Get("/api/gradebook/bulletin", params,
                                 {{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  Json card = parsed(r);
  EXPECT_FALSE(card["currentUserId"].is_null());
  const std::string url = card.value("url", "");
  // An ASSERT, because the address is requested just below. It is a path without a host, so the
  // same server answers it.
  ASSERT_EQ(url.rfind("/api/gradebook/bulletin/pdf?ticket=", 0), 0u) << url;

  // The browser opens it as a plain link: no bearer header.
  auto pdf = shared().client().Get(url.c_str());
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->status, 200) << pdf->body;
  EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
  // A PDF file starts with "%PDF", so this checks the content itself and not only the declared
  // type.
  EXPECT_EQ(pdf->body.rfind("%PDF", 0), 0u);
  // An unknown ticket and a missing one get the same 404, not the 401 of the bearer endpoints, and
  // still carry a JSON error.
  for (const char* bad :
       {"/api/gradebook/bulletin/pdf?ticket=0000", "/api/gradebook/bulletin/pdf"}) {
    auto refused = shared().client().Get(bad);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 404) << bad;
    EXPECT_FALSE(parsed(refused).value("error", "").empty());
  }
}

}  // namespace
}  // namespace kavel::webtest
