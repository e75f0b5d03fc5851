// kavel-web's writes over real HTTP: roll call, diary, messages, the companion's own labels,
// diary attachments, and the features answered 501.
#include <functional>

#include "web_fixture.h"

namespace kavel::webtest {
namespace {

// Six of the seven tests here take their server from this call, so what one test writes can be
// there for the next. Tests on it must cope with earlier writes or undo their own; the label test,
// for instance, expects the account to start with no label at all.
WebUnderTest& writesServer() { return sharedWeb(1); }

// Turns a lesson's "dd/mm/yyyy hh:mm" into the "yyyy-mm-dd" the sheet's query and save body take:
// "14/12/2026 09:00" is cut at 6, 3 and 0 into "2026", "12" and "14", giving "2026-12-14". The
// time is dropped. Text shorter than six characters makes substr throw.
std::string dayOf(const std::string& plain) {
  return plain.substr(6, 4) + "-" + plain.substr(3, 2) + "-" + plain.substr(0, 2);
}

TEST(WebWrites, RollCallSavedAndReadBack) {
  WebUnderTest& web = writesServer();
  const std::string token = signIn(web);
  // A lesson of this week whose roll call is still to do (the simulated week repeats), else
  // one of the week of 14 December.
  auto pending = getWith(web.client(), "/api/attendance/pending", token);
  // A request that got no reply gives an empty result, so the pointer is tested before the status
  // is read through it.
  ASSERT_TRUE(pending && pending->status == 200);
  const Json todo = parsed(pending)["pendingAttendance"];
  Json lesson;
  if (!todo.empty()) {
    lesson = todo[0];
  } else {
    auto week = getWith(web.client(), "/api/timetable?date=2026-12-14", token);
    ASSERT_TRUE(week && week->status == 200);
    lesson = parsed(week)["classes"][0];
  }
  // If neither source gave a lesson, the id is null and this conversion throws, which fails the
  // test here instead of sending a request for no lesson.
  const std::string courseId = lesson["id"];
  const std::string day = dayOf(lesson["startDate"]);
  const std::string sheetPath =
      "/api/attendance/sheet?courseId=" + pronote::encodeURIComponent(courseId) + "&date=" + day;
  auto sheet = getWith(web.client(), sheetPath, token);
  ASSERT_TRUE(sheet && sheet->status == 200) << (sheet ? sheet->body : "");
  Json s = parsed(sheet);

  // The two place bounds are copied from the sheet just read, so the save covers the same time
  // slots as that sheet. The student list stays empty: this records a finished roll call with no
  // change for any student.
  Json save{{"courseId", courseId},
            {"date", day},
            {"appelFait", true},
            {"placeSaisieDebut", s["saveMetadata"]["placeSaisieDebut"]},
            {"placeSaisieFin", s["saveMetadata"]["placeSaisieFin"]},
            {"students", Json::array()}};
  auto saved = postJson(web.client(), "/api/attendance/sheet", save, token);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;
  // Only a lesson taken from the pending list can prove anything by leaving it. With the timetable
  // fallback the check is skipped, and the saved status of 200 is the whole proof.
  if (!todo.empty()) {
    auto after = getWith(web.client(), "/api/attendance/pending", token);
    ASSERT_TRUE(after && after->status == 200);
    const Json still = parsed(after)["pendingAttendance"];
    for (const Json& item : still) EXPECT_NE(item["id"], courseId);
  }

  // Two ways to miss a JSON object: "appel" does not parse at all, while "[]" parses but is a
  // list. Both must be refused as the client's mistake.
  struct Case {
    const char* what;
    std::string body;
  } bad[] = {{"not JSON", "appel"}, {"a list", "[]"}};
  for (const Case& c : bad) {
    // Posted raw because the first body is not JSON and must reach the server exactly as written.
    auto r = web.client().Post("/api/attendance/sheet", {{"Authorization", "Bearer " + token}},
                               c.body, "application/json");
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, 400) << c.what;
    EXPECT_FALSE(parsed(r).value("error", "").empty()) << c.what;
  }
}

TEST(WebWrites, DiarySavedAndReadBack) {
  WebUnderTest& web = writesServer();
  const std::string token = signIn(web);
  auto week = getWith(web.client(), "/api/timetable?date=2026-12-14", token);
  ASSERT_TRUE(week && week->status == 200);
  Json lesson;
  const Json items = parsed(week)["classes"];
  // Picks the lesson by its start time, not its position in the week. With no match the variable
  // stays null, and the is_object check below stops the test before an id is read from it.
  for (const Json& item : items)
    if (item.value("startDate", "") == "14/12/2026 09:00") lesson = item;
  ASSERT_TRUE(lesson.is_object());
  const std::string courseId = lesson["id"];
  // Week 16 appears here and again in the save request, for a lesson found in the week of 14
  // December. Change the date and both numbers together, or the read-back looks in another week.
  const std::string loadPath =
      "/api/cahier/load?courseId=" + pronote::encodeURIComponent(courseId) + "&weekNumber=16";
  auto before = getWith(web.client(), loadPath, token);
  ASSERT_TRUE(before && before->status == 200) << (before ? before->body : "");

  // The negative ids stand for an entry and a content that do not exist yet. The course id is
  // added afterwards, as it is known only once the timetable has been read.
  Json request = Json::parse(R"({"weekNumber": 16, "entries": [{"id": -1, "operation": 1,
    "published": true, "contents": [{"id": -2, "operation": 1, "category": {"id": "0", "kind": 0},
      "educationalPath": -1, "themes": [], "description": "<div>Les forces</div>",
      "attachments": []}], "homework": []}]})");
  request["courseId"] = courseId;
  auto saved = postJson(web.client(), "/api/cahier/save", request, token);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;
  EXPECT_TRUE(parsed(saved).contains("contentId")) << saved->body;
  auto after = getWith(web.client(), loadPath, token);
  ASSERT_TRUE(after && after->status == 200);
  // Compares the HTML exactly, so a description that came back escaped, trimmed or rewrapped would
  // fail.
  EXPECT_EQ(parsed(after)["entries"][0]["contents"][0]["description"], "<div>Les forces</div>");

  // A save the school refuses answers with a French text and the school's own in the details.
  httplib::Client control("127.0.0.1", school().port());
  // Arms one failure of the named function on the simulated school. It has to come after the
  // successful save and right before the one meant to fail, otherwise the wrong call would use it
  // up.
  ASSERT_EQ(
      control.Post("/__sim/fail-next?function=SaisieCahierDeTextes", "", "text/plain")->status,
      200);
  // Sends the very request that was accepted above, so the 502 can only come from the armed
  // failure and not from the body.
  auto refused = postJson(web.client(), "/api/cahier/save", request, token);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 502);
  EXPECT_FALSE(parsed(refused).value("error", "").empty());
  EXPECT_NE(parsed(refused).value("details", "").find("Erreur de traitement"), std::string::npos);
}

TEST(WebWrites, ReplyToADiscussionAndStartOne) {
  WebUnderTest& web = writesServer();
  const std::string token = signIn(web);
  auto list = getWith(web.client(), "/api/discussions", token);
  ASSERT_TRUE(list && list->status == 200);
  const Json first = parsed(list)["items"][0];
  const std::string id = first["participantsMessageID"];
  const std::string base = "/api/discussions/" + pronote::encodeURIComponent(id);

  auto messages = getWith(web.client(), base + "/messages", token);
  ASSERT_TRUE(messages);
  ASSERT_EQ(messages->status, 200) << messages->body;
  // Taken before sending, because the discussion may already hold any number of messages; the
  // later check is for exactly one more.
  const size_t count = parsed(messages)["sents"].size();

  auto sent = postJson(web.client(), base + "/send", Json{{"content", "Bien reçu, merci."}}, token);
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->status, 200) << sent->body;
  auto after = getWith(web.client(), base + "/messages", token);
  ASSERT_TRUE(after && after->status == 200);
  EXPECT_EQ(parsed(after)["sents"].size(), count + 1);

  // A fresh sign-in reads a discussion without listing first.
  const std::string other = signIn(web);
  auto direct = getWith(web.client(), base + "/messages", other);
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->status, 200) << direct->body;

  auto recipients = getWith(web.client(), "/api/discussions/recipients?kind=3", token);
  ASSERT_TRUE(recipients && recipients->status == 200);
  const Json to = parsed(recipients)[0];
  // The recipient is sent back with the id, kind and name the server listed, so the test depends
  // on no particular person in the simulated school.
  Json body{{"subject", "Conseil de classe"},
            {"content", "Réunion jeudi."},
            {"recipients",
             Json::array({Json{{"id", to["id"]}, {"kind", to["kind"]}, {"name", to["name"]}}})}};
  auto created = postJson(web.client(), "/api/discussions/new", body, token);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->status, 200) << created->body;

  struct Case {
    const char* what;
    std::string path;
    Json body;
    int status;
  } bad[] = {
      {"no content", base + "/send", Json::object(), 400},
      {"unknown discussion", "/api/discussions/inconnue/send", Json{{"content", "x"}}, 400},
      {"no recipient", "/api/discussions/new", Json{{"subject", "a"}, {"content", "b"}}, 400},
  };
  // Each case must get its status and also a non-empty error text; value() falls back to "" when
  // the member is absent, so a reply without one fails too. An unknown discussion counts as a bad
  // request, 400, not as a 404.
  for (const Case& c : bad) {
    auto r = postJson(web.client(), c.path, c.body, token);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    EXPECT_FALSE(parsed(r).value("error", "").empty()) << c.what;
  }
}

TEST(WebLabels, CreateRenameRecolourAssignAndDelete) {
  WebUnderTest& web = writesServer();
  const std::string token = signIn(web);
  // Uses EXPECT and not ASSERT: the ASSERT macros return without a value, which a lambda that
  // returns the reply does not allow.
  auto post = [&](const std::string& path, const Json& body) {
    auto r = postJson(web.client(), path, body, token);
    EXPECT_TRUE(r);
    return r;
  };
  auto created = post("/api/discussions/labels/create", Json{{"name", "  Urgent "}});
  ASSERT_EQ(created->status, 200) << created->body;
  Json labels = parsed(created);
  // The reply is the account's whole label list, so a size of one also shows that no label was
  // there before.
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0]["name"], "Urgent");
  // No colour was sent, so this is the default one. The name check above shows that surrounding
  // spaces are trimmed.
  EXPECT_EQ(labels[0]["color"], "#3498DB");
  // Built once and never updated: it still says "Urgent" after the rename to "Parents". The later
  // colour, assign, remove and delete calls succeed with it, which shows that the id decides and
  // the name sent along does not.
  Json label{{"id", labels[0]["id"]}, {"name", "Urgent"}, {"kind", labels[0]["kind"]}};

  auto renamed =
      post("/api/discussions/labels/rename", Json{{"label", label}, {"newName", "Parents"}});
  ASSERT_EQ(renamed->status, 200);
  EXPECT_EQ(parsed(renamed)[0]["name"], "Parents");
  auto recoloured =
      post("/api/discussions/labels/color", Json{{"label", label}, {"color", "#E55039"}});
  ASSERT_EQ(recoloured->status, 200);
  EXPECT_EQ(parsed(recoloured)[0]["color"], "#E55039");

  auto list = getWith(web.client(), "/api/discussions", token);
  const std::string id = parsed(list)["items"][0]["participantsMessageID"];
  const std::string path = "/api/discussions/" + pronote::encodeURIComponent(id) + "/labels";
  auto assigned = post(path, Json{{"add", Json::array({label})}, {"remove", Json::array()}});
  ASSERT_EQ(assigned->status, 200) << assigned->body;

  // The list carries the label among its folders and on that discussion, with its colour.
  auto merged = parsed(getWith(web.client(), "/api/discussions", token));
  bool inFolders = false;
  // Looks for the label by its new colour here and by its new name on the discussion below, so
  // both changes are seen to have reached the merged list. Folders without a colour read as "".
  for (const Json& f : merged["folders"]) inFolders |= f.value("color", "") == "#E55039";
  EXPECT_TRUE(inFolders);
  bool onDiscussion = false;
  for (const Json& d : merged["items"])
    if (d["participantsMessageID"] == id)
      for (const Json& f : d["folders"]) onDiscussion |= f.value("name", "") == "Parents";
  EXPECT_TRUE(onDiscussion);

  // Another teacher sees none of them.
  const std::string other = signIn(web, "MLefevre", "Lefevre!2025");
  auto theirs = parsed(getWith(web.client(), "/api/discussions", other));
  for (const Json& f : theirs["folders"]) EXPECT_NE(f.value("name", ""), "Parents");
  // The id is a real one, but it belongs to the first teacher, so the answer is 400. The label
  // must survive this: the "same name" case below needs "Parents" to exist still.
  auto foreign =
      postJson(web.client(), "/api/discussions/labels/delete", Json{{"label", label}}, other);
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 400);

  struct Case {
    const char* what;
    std::string path;
    Json body;
  } refused[] = {
      {"empty name", "/api/discussions/labels/create", Json{{"name", "   "}}},
      {"long name", "/api/discussions/labels/create", Json{{"name", std::string(61, 'a')}}},
      {"same name", "/api/discussions/labels/create", Json{{"name", "Parents"}}},
      {"bad colour", "/api/discussions/labels/color", Json{{"label", label}, {"color", "red"}}},
      {"unknown label", "/api/discussions/labels/rename",
       Json{{"label", Json{{"id", "kavel:999999"}}}, {"newName", "x"}}},
      {"injected id", "/api/discussions/labels/delete", Json{{"label", Json{{"id", "1 OR 1=1"}}}}},
      {"label not a list", path, Json{{"add", "Parents"}}},
  };
  // These run before the label is deleted, since "same name" and "bad colour" both need it. The
  // long name has 61 characters.
  for (const Case& c : refused) {
    auto r = post(c.path, c.body);
    EXPECT_EQ(r->status, 400) << c.what << ": " << r->body;
    EXPECT_FALSE(parsed(r).value("error", "").empty()) << c.what;
  }

  auto removed = post(path, Json{{"add", Json::array()}, {"remove", Json::array({label})}});
  ASSERT_EQ(removed->status, 200);
  auto deleted = post("/api/discussions/labels/delete", Json{{"label", label}});
  ASSERT_EQ(deleted->status, 200);
  // An empty list also proves that none of the refused creations above left a label behind, and it
  // returns the shared server to its starting state for this account.
  EXPECT_TRUE(parsed(deleted).empty());
}

TEST(WebLabels, KeptInTheFileAcrossRestarts) {
  const std::string file = ::testing::TempDir() + "kavel-web-labels-test.sqlite";
  // Clears what an interrupted run may have left; an old file holding "Suivi" would let the second
  // pass succeed without the first having saved anything. A missing file is fine, so the result is
  // ignored.
  std::remove(file.c_str());
  web::WebOptions options;
  options.labelsFile = file;
  for (int run = 0; run < 2; ++run) {
    // Declared inside the loop so that the first server is destroyed before the second opens the
    // same file; that is the restart under test. Each server also needs its own sign-in.
    WebUnderTest web(options);
    const std::string token = signIn(web);
    if (run == 0) {
      auto r =
          postJson(web.client(), "/api/discussions/labels/create", Json{{"name", "Suivi"}}, token);
      ASSERT_TRUE(r && r->status == 200);
    } else {
      auto list = parsed(getWith(web.client(), "/api/discussions", token));
      bool found = false;
      for (const Json& f : list["folders"]) found |= f.value("name", "") == "Suivi";
      EXPECT_TRUE(found);
    }
  }
  std::remove(file.c_str());
}

TEST(WebFiles, DiaryAttachmentDownloadedByItsIdentifier) {
  WebUnderTest& web = writesServer();
  const std::string token = signIn(web);
  // Passed as parameters so that httplib escapes them: a bare "#" in "11#F1" would otherwise start
  // a fragment and cut the query short.
  httplib::Params file{{"id", "11#F1"}, {"name", "Fiche exercices.pdf"}, {"kind", "1"}};
  auto r = web.client().Get("/api/cahier/download", file, {{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_FALSE(r->body.empty());
  EXPECT_NE(r->get_header_value("Content-Disposition").find("attachment"), std::string::npos);

  struct Case {
    const char* what;
    httplib::Params params;
    int status;
  } refused[] = {
      {"a link", {{"id", "11#F1"}, {"name", "x"}, {"kind", "0"}}, 400},
      {"nothing named", {{"kind", "1"}}, 400},
  };
  for (const Case& c : refused) {
    auto bad =
        web.client().Get("/api/cahier/download", c.params, {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(bad) << c.what;
    EXPECT_EQ(bad->status, c.status) << c.what;
  }
  // Repeats the download that just succeeded, without the token, so the 401 can only be due to the
  // missing sign-in.
  auto anonymous = web.client().Get("/api/cahier/download", file, httplib::Headers{});
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 401);
}

TEST(WebUnavailable, FeaturesNotOfferedAnswer501InFrench) {
  WebUnderTest& web = writesServer();
  const std::string token = signIn(web);
  httplib::Headers auth{{"Authorization", "Bearer " + token}};
  struct Case {
    const char* what;
    // The headers are an argument so that the same request can be sent twice, once with the token
    // and once without.
    std::function<httplib::Result(httplib::Client&, const httplib::Headers&)> call;
    // Tells which answer a request without a token must get: 401 where sign-in is checked first,
    // 501 where the route is public.
    bool needsToken;
  } cases[] = {
      {"create assessment",
       [](httplib::Client& c, const httplib::Headers& h) {
         return c.Post("/api/gradebook/devoirs", h, "{}", "application/json");
       },
       true},
      {"change assessment",
       [](httplib::Client& c, const httplib::Headers& h) {
         // "%23" is an escaped "#", so this also covers an identifier containing that character.
         return c.Patch("/api/gradebook/devoirs/12%2301", h, "{}", "application/json");
       },
       true},
      {"delete assessment",
       [](httplib::Client& c, const httplib::Headers& h) {
         return c.Delete("/api/gradebook/devoirs/12", h, "{}", "application/json");
       },
       true},
      {"grade entry",
       [](httplib::Client& c, const httplib::Headers& h) {
         return c.Put("/api/gradebook/grades", h, "{}", "application/json");
       },
       true},
      {"diary upload",
       [](httplib::Client& c, const httplib::Headers& h) {
         httplib::MultipartFormDataItems items{{"file", "contenu", "a.txt", "text/plain"}};
         return c.Post("/api/cahier/upload", h, items);
       },
       true},
      {"speech to text",
       [](httplib::Client& c, const httplib::Headers& h) {
         // Four bytes are not real audio; the 501 must come without the content being usable.
         httplib::MultipartFormDataItems items{{"audio", "RIFF", "audio.webm", "audio/webm"}};
         return c.Post("/api/vocal/stt", h, items);
       },
       true},
      {"public speech to text",
       [](httplib::Client& c, const httplib::Headers& h) {
         httplib::MultipartFormDataItems items{{"audio", "RIFF", "audio.webm", "audio/webm"}};
         return c.Post("/api/vocal/stt-public", h, items);
       },
       false},
  };
  for (const Case& c : cases) {
    // Kept in a variable because the calls take a non-const reference, which cannot bind to the
    // temporary that client() returns.
    httplib::Client client = web.client();
    auto r = c.call(client, auth);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, 501) << c.what;
    const std::string error = parsed(r).value("error", "");
    // A fragment is enough: "disponible" also matches inside "indisponible", so the sentence may
    // be reworded around it.
    EXPECT_NE(error.find("disponible"), std::string::npos) << c.what << ": " << error;
    auto anonymous = c.call(client, httplib::Headers{});
    ASSERT_TRUE(anonymous) << c.what;
    EXPECT_EQ(anonymous->status, c.needsToken ? 401 : 501) << c.what;
  }
}

}  // namespace
}  // namespace kavel::webtest
