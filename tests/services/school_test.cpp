// The teacher services' native commands against the simulated school over real HTTP on
// 127.0.0.1: a signed-in session, the registry's current entry, and the school's week pattern.
#include <gtest/gtest.h>
#include <httplib.h>
#include <libical/ical.h>

#include <chrono>

#include "../suite_setup.h"
#include "pronote/crypto.h"
#include "services/pending.h"
#include "services/service_commands.h"
#include "session/native_auth.h"
#include "session/session_commands.h"
#include "sim/files.h"
#include "sim/server.h"
#include "sim/teacher_functions.h"

namespace kavel::services {
namespace {
using namespace std::chrono;

// Runs the registered commands from a signed-in session against a simulated school and checks the
// records they return. One server lives for the whole suite, while every test signs in again with
// its own registry, manager and command table. Saves therefore reach a server that the other tests
// share, and the diary and roll call tests each write to a different school week so that they do
// not meet. Most tests go through call() or failure(); the pending list test calls the services
// directly because it has to fix the clock. Some tests also arm a failure in the server through
// its control address.
class SchoolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kavel::test::suiteSetupOrExit([] {
      sim::ServerOptions o;
      o.demoPassword = "pronotevs";
      // The teacher functions are registered before the server starts, so the first request
      // already finds them.
      server_ = new sim::SimServer(o);
      sim::registerTeacherFunctions(server_->functions());
      server_->start();
    });
  }
  static void TearDownTestSuite() {
    server_->stop();
    delete server_;
  }
  void SetUp() override {
    manager_.loginCredentials(server_->origin() + "/pronote/", "jdupont", "Tilleuls2024",
                              std::nullopt);
    registerServiceCommands(table_, registry_);
  }
  void TearDown() override { manager_.logout(); }

  // Runs a command by name as a caller of the table would. An unknown name throws the same Error
  // type as a failing command, so inside failure() it shows up as a wrong message and does not end
  // the test.
  Json call(const std::string& name, const Json& args = Json::object()) {
    const CommandFn* fn = table_.find(name);
    if (!fn) throw Error("CommandError", "no command " + name);
    return (*fn)(args);
  }
  // Turns the outcome into text: the error's message, or a fixed phrase when the command succeeds.
  // Success and failure can then both be checked with one string comparison. Exceptions of other
  // types pass through and fail the test.
  std::string failure(const std::string& name, const Json& args) {
    try {
      call(name, args);
    } catch (const Error& e) {
      return e.what();
    }
    return "(no failure)";
  }
  // yyyy-mm-dd of a day of school week `week`.
  static std::string dayOfWeek(int week, int day) {
    // Week 1, day 0 is the first Monday itself. Week 10, day 0 is 63 days later, and day 3 is a
    // Thursday. Dates are computed from the school's calendar so that no test has to know which
    // year it runs on.
    year_month_day ymd{server_->state().school().firstMonday() + days{7 * (week - 1) + day}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()));
    return buf;
  }

  // Static because it is created once before the first test and deleted after the last one; the
  // tests only borrow it.
  static sim::SimServer* server_;
  // Declared before the manager and the command table, which both refer to it. Members are
  // destroyed in reverse order, so the registry outlives its users.
  session::SessionRegistry registry_;
  session::SessionManager manager_{registry_, &session::makeSessionFetcher};
  CommandTable table_;
};
sim::SimServer* SchoolTest::server_ = nullptr;

TEST_F(SchoolTest, TimetableWeekAndItsCalendarExport) {
  Json week = call("fetch_timetable", Json{{"date", dayOfWeek(10, 0)}});
  std::vector<std::string> keys;
  for (const auto& item : week["classes"]) {
    std::string id = item["id"];
    // Cuts the prefix shared by every lesson of the week, leaving "L1" from "5#W10L1".
    keys.push_back(id.substr(std::string("5#W10").size()));
    EXPECT_EQ(item["weekNumber"], 10);
  }
  // L2 (canceled over L3) is gone; L5 (canceled alone) and L6/L7 (canceled over each other) stay.
  EXPECT_EQ(keys, (std::vector<std::string>{"L1", "L3", "L4", "L5", "O1", "L9", "L10", "R1", "L6",
                                            "L7", "L11", "L8"}));
  const Json& l4 = week["classes"][2];
  // Dates are written dd/mm/yyyy hh:mm, so the time starts at character 11.
  EXPECT_EQ(l4["startDate"].get<std::string>().substr(11), "11:00");
  EXPECT_EQ(l4["endDate"].get<std::string>().substr(11), "12:00");  // from the blocks
  EXPECT_EQ(week["classes"][4]["is"], "activity");
  EXPECT_EQ(week["classes"][7]["is"], "detention");
  EXPECT_EQ(week["classes"][7]["title"], "Retenue du jeudi");
  EXPECT_EQ(week["classes"][0]["lessonResourceID"], "6#5#W10L1");
  // The internal cache member must not reach the caller.
  EXPECT_FALSE(week["classes"][0].contains("cache"));

  const std::string text = call("export_timetable_ics", Json{{"date", dayOfWeek(10, 0)}});
  icalcomponent* calendar = icalparser_parse_string(text.c_str());
  // Stops here when the text is not a readable calendar, because the loop below would otherwise
  // walk a null component.
  ASSERT_NE(calendar, nullptr);
  int events = 0, cancelled = 0;
  // libical keeps the iteration position inside the calendar, so first and next must be called on
  // the same component and with the same kind.
  for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
       e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
    ++events;
    cancelled += icalcomponent_get_status(e) == ICAL_STATUS_CANCELLED;
  }
  icalcomponent_free(calendar);
  // One event for each of the 12 items kept above. The three cancelled ones are L5, L6 and L7,
  // which stay in the export with their status; L2 was already removed by the superposition pass.
  EXPECT_EQ(events, 12);
  EXPECT_EQ(cancelled, 3);
}

TEST_F(SchoolTest, ClassesServicesStudentsGradesAndReportCards) {
  EXPECT_EQ(call("fetch_classes").size(), 5u);
  EXPECT_EQ(call("fetch_periods")[0]["name"], "Trimestre 1");
  // A class can be given by its name, as here, or by its identifier, as in the next call.
  EXPECT_EQ(call("fetch_services", Json{{"classKey", "4B"}}).size(), 2u);
  EXPECT_EQ(call("fetch_students", Json{{"classKey", "1#C4B1"}, {"period", "Trimestre 2"}}).size(),
            2u);

  struct Failure {
    const char* command;
    Json args;
    const char* message;
  } failures[] = {
      {"fetch_services", Json{{"classKey", "9Z"}}, "Classe \"9Z\" introuvable"},
      {"fetch_grades", Json{{"classKey", "4B"}},
       "Paramètre service requis (plusieurs services disponibles)"},
      {"fetch_grades", Json{{"classKey", "4B"}, {"service", "ANGLAIS"}},
       "Service \"ANGLAIS\" introuvable"},
      {"fetch_bulletin", Json{{"student", "DUPUIS"}, {"classKey", "4B"}},
       "Élève \"DUPUIS\" introuvable"},
      {"fetch_discussion_messages_by_index", Json{{"index", 0}},
       "Discussion introuvable dans le cache"},
  };
  for (const auto& f : failures) EXPECT_EQ(failure(f.command, f.args), f.message) << f.command;

  // The class name is typed in lower case on purpose; it must find 4B all the same.
  Json page =
      call("fetch_grades",
           Json{{"classKey", "4b"}, {"service", "MATHEMATIQUES"}, {"period", "Trimestre 1"}});
  ASSERT_EQ(page["assignments"].size(), 2u);  // D1 (Trimestre 1) and D3 (no period)
  const Json& d1 = page["assignments"][0];
  EXPECT_EQ(d1["name"], "Fractions");
  // Values come back as the school writes them: a decimal comma, and "|1" for an absence. The
  // third grade belongs to a student who is not in the class list; it is kept and flagged, so that
  // a grade is not lost when a student has left.
  EXPECT_EQ(d1["grades"][0]["value"], "12,5");
  EXPECT_EQ(d1["grades"][1]["value"], "|1");
  EXPECT_EQ(d1["grades"][2]["studentName"], "NOUVEAU Léo");
  EXPECT_TRUE(d1["grades"][2]["notInClass"]);
  EXPECT_EQ(page["assignments"][1]["scale"], "10");
  Json second =
      call("fetch_grades",
           Json{{"classKey", "4B"}, {"service", "MATHEMATIQUES"}, {"period", "Trimestre 2"}});
  // Not graded and not returned stay two distinct codes.
  EXPECT_EQ(second["assignments"][0]["grades"][0]["value"], "|3");
  EXPECT_EQ(second["assignments"][0]["grades"][1]["value"], "|5");

  Json card = call("fetch_bulletin",
                   Json{{"student", "albert"}, {"classKey", "4B"}, {"period", "Trimestre 1"}});
  EXPECT_EQ(card["subjects"][0]["averages"]["student"], 13.75);
  EXPECT_EQ(card["subjects"][1]["coef"], 1);
  // A subject without an average gives null, which must not be confused with an average of zero.
  EXPECT_TRUE(card["subjects"][1]["averages"]["student"].is_null());
  EXPECT_EQ(card["graph"], "graphe");
  // The address is absolute and its space is encoded, so it can be handed to download_attachment
  // as it stands.
  EXPECT_EQ(card["url"], server_->origin() + "/pronote/FichiersExternes/Bulletins%204B.pdf");
}

// A failed read of a class's services or students is the answer the teacher gets, not "no
// such service or student"; after a passing failure the next call reads the list again.
TEST_F(SchoolTest, AFailedServicesOrStudentsReadIsReportedAndAskedAgain) {
  // Speaks to the simulator's control address outside the teacher's session, so arming a failure
  // does not use up the failure itself.
  httplib::Client control(server_->origin());
  struct Case {
    const char* function;
    const char* kind;
    const char* command;
    Json args;
    const char* failure;
    // False when the failure ends the session. Such a case cannot be repeated and has to come
    // last, since the cases share one session.
    bool sessionLives;
  } cases[] = {
      // 4B1 has a single service: the grade page needs no service name once it is known.
      {"ListeServices", "erreur", "fetch_grades", Json{{"classKey", "4B1"}}, "Erreur de traitement",
       true},
      {"ListeEleves", "ratelimit", "fetch_bulletin",
       Json{{"student", "albert"}, {"classKey", "4B"}}, "You've been rate-limited", true},
      // The session is gone after this one. 3A: 4B1's students came with its grade page.
      {"ListeEleves", "expired", "fetch_students", Json{{"classKey", "3A"}},
       "The session has expired", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " " + c.kind);
    ASSERT_EQ(
        control.Post(std::string("/__sim/fail-next?function=") + c.function + "&kind=" + c.kind)
            ->status,
        200);
    // The first call meets the armed failure and must pass its message on. Without that, a failed
    // read of the services would look like an empty list and give a misleading "introuvable".
    EXPECT_EQ(failure(c.command, c.args), c.failure);
    if (c.sessionLives) {
      // The same call now succeeds, which shows that the failed read was not kept as an answer.
      // The armed failure applies to one request only.
      EXPECT_EQ(failure(c.command, c.args), "(no failure)");
    }
  }
}

TEST_F(SchoolTest, DiarySaveThenLoadAndResource) {
  const std::string lesson = "5#W12L1";
  // Negative identifiers mark records that the school does not know yet, and operation 1 goes with
  // them. The description carries inline style and accents so that the round trip shows whether
  // the markup survives.
  Json request = Json::parse(
      R"({"courseId": "5#W12L1", "weekNumber": 12, "entries": [{"id": -1, "operation": 1,
    "published": true, "noteNextSession": "", "privateComment": "",
    "contents": [{"id": -2, "operation": 1, "category": {"id": "0", "kind": 1}, "educationalPath": -1, "themes": [],
      "description": "<div style=\"font-family: Arial; font-size: 13px;\"><b>Chapitre 4</b><br>Théorème</div>", "attachments": []}],
    "homework": [{"id": -3, "operation": 1, "description": "<div>Exercice 12</div>", "date": "20/11/2025 0:0:0",
      "difficulty": 1, "duration": 20, "returnKind": 0, "themes": [], "attachments": [], "forAllStudents": true}]}]})");
  Json report = call("cahier_save", Json{{"request", request}});
  // The report gives back the identifiers of the saved content and homework, which replace the
  // negative ones of the request.
  EXPECT_TRUE(report.contains("contentId"));
  EXPECT_TRUE(report.contains("homeworkId"));

  Json sheet = call("cahier_load", Json{{"courseId", lesson}, {"weekNumber", 12}});
  ASSERT_EQ(sheet["entries"].size(), 1u);
  EXPECT_EQ(
      sheet["entries"][0]["contents"][0]["description"],
      "<div style=\"font-family: Arial; font-size: 13px;\"><b>Chapitre 4</b><br>Théorème</div>");
  EXPECT_EQ(sheet["entries"][0]["contents"][0]["category"]["kind"], 1);
  // The due date sent as "20/11/2025 0:0:0" is read back as a plain day on the sheet, while the
  // resource below gives it with a time.
  EXPECT_EQ(sheet["entries"][0]["homework"][0]["deadline"], "20/11/2025");
  EXPECT_EQ(sheet["classes"][0]["name"], "4B");

  Json resource = call("fetch_resource_by_id", Json{{"id", "6#" + lesson}});
  EXPECT_EQ(resource["contents"].size(), 1u);
  EXPECT_TRUE(resource["haveAssignment"]);
  EXPECT_EQ(resource["assignmentDeadline"], "20/11/2025 00:00");
  Json homework = call("fetch_resource_homework", Json{{"id", "6#" + lesson}});
  EXPECT_EQ(homework[0]["description"], "<div>Exercice 12</div>");

  // Covers Monday of week 12 to Friday of week 13, so 2 weeks of 9 items make 18. The 9 are the 12
  // items of a week's timetable less the three canceled ones.
  Json resources =
      call("fetch_resources", Json{{"from", dayOfWeek(12, 0)}, {"to", dayOfWeek(13, 4)}});
  EXPECT_EQ(resources.size(), 18u);  // 9 items a week that are not canceled
  EXPECT_EQ(resources[0]["id"], "6#" + lesson);
  // A starts-with test: rfind limited to position 0 returns 0 only if the text begins with
  // "course-". This entry has no "6#" resource identifier like the one before it.
  EXPECT_EQ(resources[1]["id"].get<std::string>().rfind("course-", 0), 0u);
}

// A save the school refuses fails with the school's text and keeps nothing; the same save
// sent again is kept. The sheet dates the lesson and proposes a due date a week later.
TEST_F(SchoolTest, DiarySaveRefusedOnceThenAccepted) {
  const std::string lesson = "5#W13L4";
  Json request = Json::parse(
      R"({"courseId": "5#W13L4", "weekNumber": 13, "entries": [{"id": -1, "operation": 1,
    "published": false, "contents": [{"id": -2, "operation": 1, "category": {"id": "0", "kind": 0},
      "educationalPath": -1, "themes": [], "description": "<div>Vecteurs</div>", "attachments": []}],
    "homework": []}]})");
  httplib::Client control(server_->origin());
  // Without a kind the simulator answers with its ordinary processing error. The failure is used
  // up by the first save, so the second one below gets through.
  ASSERT_EQ(control.Post("/__sim/fail-next?function=SaisieCahierDeTextes")->status, 200);
  // Written out instead of using failure(), because the error's name is checked as well as its
  // text.
  try {
    call("cahier_save", Json{{"request", request}});
    ADD_FAILURE() << "a refused save succeeded";
  } catch (const Error& e) {
    EXPECT_EQ(e.name(), "ServerSideError");
    EXPECT_STREQ(e.what(), "Erreur de traitement");
  }
  // Read back before trying again: an entry found here would mean that a refused save had still
  // been stored, and the second save could then add to it.
  Json sheet = call("cahier_load", Json{{"courseId", lesson}, {"weekNumber", 13}});
  EXPECT_TRUE(sheet["entries"].empty());
  call("cahier_save", Json{{"request", request}});
  sheet = call("cahier_load", Json{{"courseId", lesson}, {"weekNumber", 13}});
  ASSERT_EQ(sheet["entries"].size(), 1u);
  EXPECT_EQ(sheet["entries"][0]["contents"][0]["description"], "<div>Vecteurs</div>");
  const std::string day = dayOfWeek(13, 1);  // Tuesday, yyyy-mm-dd
  // Turns yyyy-mm-dd into dd/mm/yyyy by position: "2025-11-25" becomes "25/11/2025".
  const std::string ddmmyyyy = day.substr(8, 2) + "/" + day.substr(5, 2) + "/" + day.substr(0, 4);
  EXPECT_EQ(sheet["courseStart"], ddmmyyyy + " 11:00:00");
  // Same weekday, one school week later: lesson L4 of week 13 is on a Tuesday, so the proposed due
  // date is the Tuesday of week 14.
  const std::string next = dayOfWeek(14, 1);
  EXPECT_EQ(sheet["defaultHomeworkDate"],
            next.substr(8, 2) + "/" + next.substr(5, 2) + "/" + next.substr(0, 4));
}

TEST_F(SchoolTest, DiaryAttachmentsAndReportCardDownloadAsTheirBytes) {
  const std::string lesson = "5#W15L1";
  Json request = Json::parse(
      R"({"courseId": "5#W15L1", "weekNumber": 15, "entries": [{"id": -1, "operation": 1,
    "published": true, "contents": [{"id": -2, "operation": 1, "category": {"id": "0", "kind": 1},
      "educationalPath": -1, "themes": [], "description": "<div>Figures</div>",
      "attachments": [{"id": "11#F1", "kind": 1, "name": "Fiche exercices.pdf", "operation": 1},
                      {"id": "11#F2", "kind": 1, "name": "Schéma.png", "operation": 1}]}],
    "homework": []}]})");
  call("cahier_save", Json{{"request", request}});
  // The addresses are taken from the resource as the teacher would receive it, not built by the
  // test, so the test covers both the making of the address and the download.
  Json files = call("fetch_resource_by_id", Json{{"id", "6#" + lesson}})["contents"][0]["files"];
  ASSERT_EQ(files.size(), 2u);
  for (const auto& f : files) {
    // Looks up the simulator's own copy by identifier; the assertion after it stops the test if
    // the identifier came back changed.
    const sim::SchoolFile* expected = sim::schoolFile(f["id"]);
    ASSERT_NE(expected, nullptr);
    Json got = call("download_attachment", Json{{"url", f["url"]}});
    EXPECT_EQ(got["name"], expected->name);
    EXPECT_EQ(got["contentType"], expected->contentType);
    // Content travels as base64 inside JSON, so it is decoded before the bytes are compared. A
    // picture is among the files, and its bytes would not survive being treated as text.
    EXPECT_EQ(pronote::base64Decode(got["base64"].get<std::string>()), expected->bytes);
  }

  Json card = call("fetch_bulletin", Json{{"student", "albert"}, {"classKey", "4B"}});
  Json pdf = call("download_attachment", Json{{"url", card["url"]}});
  EXPECT_EQ(pronote::base64Decode(pdf["base64"].get<std::string>()), sim::reportCardFile().bytes);

  // Someone else's address is never fetched with the session; a dead session says so.
  EXPECT_EQ(failure("download_attachment", Json{{"url", "https://example.org/FichiersExternes/a"}}),
            "Adresse de pièce jointe refusée");
  // Done last, because no command of this test can succeed with the session afterwards.
  server_->state().expireSessions();
  // The same address was downloaded a moment ago, so the session is the one thing that has
  // changed. The error must carry its own name, so that a caller can tell it from a refused
  // address.
  try {
    call("download_attachment", Json{{"url", files[0]["url"]}});
    ADD_FAILURE() << "downloaded from an expired session";
  } catch (const Error& e) {
    EXPECT_EQ(e.name(), "SessionExpiredError");
  }
}

TEST_F(SchoolTest, AttendanceSaveThenRead) {
  const std::string lesson = "5#W14L1";
  Json sheet =
      call("fetch_attendance_sheet", Json{{"courseId", lesson}, {"date", dayOfWeek(14, 0)}});
  EXPECT_EQ(sheet["totalCount"], 3);
  EXPECT_EQ(sheet["presentCount"], 3);
  EXPECT_EQ(sheet["students"][1]["previousAbsenceReason"], "Rendez-vous médical");
  EXPECT_EQ(sheet["saveMetadata"]["columns"].size(), 13u);
  // Two new events for two students: an absence (G 13) and a lateness (G 14) of 10 minutes, both
  // over places 0 to 1, the places of this lesson. The third student is left out because nothing
  // changes for that row.
  Json save = Json::parse(
      R"({"courseId": "5#W14L1", "appelFait": true, "placeSaisieDebut": 0, "placeSaisieFin": 1,
    "students": [{"N": "4#E01", "L": "ALBERT Zoé", "E": 2, "listeAbsences": [{"N": -1, "G": 13, "E": 1,
      "placeDebut": 0, "placeFin": 1, "ouverte": false}], "listePunitions": [], "listeDispenses": [],
      "listeDemandesDispense": []},
      {"N": "4#E02", "L": "BERNARD Lucas", "E": 2, "listeAbsences": [{"N": -2, "G": 14, "E": 1,
      "placeDebut": 0, "placeFin": 1, "ouverte": false, "dureeRetard": 10}], "listePunitions": [], "listeDispenses": [],
      "listeDemandesDispense": []}]})");
  // Added after parsing because the day depends on the school's first Monday.
  save["date"] = dayOfWeek(14, 0);
  EXPECT_TRUE(call("save_attendance_sheet", Json{{"sheet", save}}).is_null());
  sheet = call("fetch_attendance_sheet", Json{{"courseId", lesson}, {"date", dayOfWeek(14, 0)}});
  // 3 students less one absence. The late student still counts as present.
  EXPECT_EQ(sheet["presentCount"], 2);
  EXPECT_TRUE(sheet["students"][0]["flags"]["absence"]);
  EXPECT_TRUE(sheet["students"][1]["flags"]["retard"]);
  EXPECT_EQ(sheet["students"][1]["events"][0]["retardMinutes"], 10);

  // Deleting the absence sends the recorded event back with operation 3.
  const Json& event = sheet["students"][0]["events"][0];
  // Starts from the earlier save to keep the lesson, date and places, and then replaces the
  // students. The event goes back with the identifier and the tabAbs that the school gave it, not
  // with the -1 it was created under.
  Json removal = save;
  removal["students"] =
      Json::array({Json{{"N", "4#E01"},
                        {"L", "ALBERT Zoé"},
                        {"E", 2},
                        {"listeAbsences", Json::array({Json{{"N", event["id"]},
                                                            {"G", 13},
                                                            {"E", 3},
                                                            {"placeDebut", 0},
                                                            {"placeFin", 1},
                                                            {"ouverte", false},
                                                            {"tabAbs", event["tabAbs"]}}})},
                        {"listePunitions", Json::array()},
                        {"listeDispenses", Json::array()},
                        {"listeDemandesDispense", Json::array()}}});
  call("save_attendance_sheet", Json{{"sheet", removal}});
  EXPECT_EQ(call("fetch_attendance_sheet",
                 Json{{"courseId", lesson}, {"date", dayOfWeek(14, 0)}})["presentCount"],
            3);
}

TEST_F(SchoolTest, DiscussionsMessagesSendAndNewDiscussion) {
  Json list = call("fetch_discussions_list");
  ASSERT_GE(list["items"].size(), 3u);
  EXPECT_EQ(list["items"][0]["subject"], "Sortie au musée");
  EXPECT_EQ(list["items"][0]["folders"][0]["name"], "Sorties");
  EXPECT_EQ(list["items"][1]["date"], "12/03/2024 00:00");
  // Only day and month are compared; the year is left open.
  EXPECT_EQ(list["items"][2]["date"].get<std::string>().substr(0, 6), "28/12/");

  Json messages = call("fetch_discussion_messages_by_index", Json{{"index", 0}});
  // Taken before sending, so that the later count is relative to it and does not depend on how
  // many messages the school starts with.
  const size_t before = messages["sents"].size();
  // Needed for the index before - 2 further down: the size is unsigned, and a smaller thread would
  // wrap to a huge index.
  ASSERT_GE(before, 2u);
  EXPECT_EQ(messages["drafts"][0]["content"], "Je confirme l'horaire");
  EXPECT_EQ(messages["sendAction"], 2);
  EXPECT_EQ(messages["sents"][before - 2]["replyingTo"]["id"], "13#M1");

  EXPECT_TRUE(
      call("send_discussion_message_by_index", Json{{"index", 0}, {"content", "Départ à 8h."}})
          .is_null());
  // Read again without marking as read; the thread must now hold one message more.
  messages = call("fetch_discussion_messages_by_index", Json{{"index", 0}, {"markAsRead", false}});
  EXPECT_EQ(messages["sents"].size(), before + 1);
  bool found = false;
  // Searches the whole thread, so this check does not depend on where the list puts a new message.
  for (const auto& m : messages["sents"]) found = found || m["content"] == "Départ à 8h.";
  EXPECT_TRUE(found);

  // Without a kind the list holds staff with their function; kind 4 gives students with their
  // class.
  EXPECT_EQ(call("fetch_recipients")[0]["function"]["name"], "Professeur principal");
  Json students = call("fetch_recipients", Json{{"kind", 4}});
  EXPECT_EQ(students[0]["className"], "4B");
  call("create_new_discussion",
       Json{{"subject", "Réunion parents"},
            {"content", "Bonjour"},
            {"recipients", Json::array({Json{{"id", "4#E01"}, {"kind", 4}}})}});
  // The list has to be asked for again to see the new discussion, which the simulated school puts
  // at the end.
  Json after = call("fetch_discussions_list");
  EXPECT_EQ(after["items"].size(), list["items"].size() + 1);
  EXPECT_EQ(after["items"].back()["subject"], "Réunion parents");

  // A discussion that cannot be answered.
  const size_t closedIndex = 2;
  // Position 2 still names the same discussion as in the first list: the reply went to the one
  // already on top, and the new discussion was added at the end.
  EXPECT_EQ(
      failure("send_discussion_message_by_index", Json{{"index", closedIndex}, {"content", "x"}}),
      "You can't send a message or a draft in this discussion");
}

// The by-identifier functions follow a discussion wherever the list puts it: a reply moves
// its discussion to the top, so the position read before the reply names another one.
TEST_F(SchoolTest, DiscussionsByIdentifierAcrossReordering) {
  // Signed result, so that a missing discussion gives -1 and fails the comparisons instead of
  // becoming a valid-looking index.
  auto positionOf = [](const Json& list, const std::string& id) {
    for (size_t i = 0; i < list["items"].size(); ++i)
      if (list["items"][i]["participantsMessageID"] == id) return static_cast<long long>(i);
    return -1LL;
  };
  auto contents = [](const Json& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages["sents"]) out.push_back(m["content"]);
    return out;
  };
  Json list = call("fetch_discussions_list");
  const long long before = positionOf(list, "12#D4");
  // The discussion must exist and must not already be on top; otherwise the reply would move
  // nothing and the test would prove nothing.
  ASSERT_GT(before, 0);
  EXPECT_EQ(list["items"][before]["subject"], "Absence de BERNARD Lucas");
  EXPECT_EQ(list["items"][before]["numberOfMessagesUnread"], 3);

  // Reading without marking keeps the count; reading marks the messages read.
  call("fetch_discussion_detail", Json{{"participantsMessageID", "12#D4"}, {"markAsRead", false}});
  // Uses the old position again, which holds because reading does not reorder the list.
  EXPECT_EQ(call("fetch_discussions_list")["items"][before]["numberOfMessagesUnread"], 3);
  Json thread = call("fetch_discussion_detail", Json{{"participantsMessageID", "12#D4"}});
  EXPECT_EQ(thread["sents"].size(), 3u);
  EXPECT_EQ(thread["sents"][0]["content"],
            "<p>Merci de noter les <b>devoirs du jour</b> dans le cahier de textes.</p>");
  // markAsRead was left out of the read just above, so marking is the default: the count drops
  // from 3 to 0.
  EXPECT_EQ(call("fetch_discussions_list")["items"][before]["numberOfMessagesUnread"], 0);

  call("send_discussion_message",
       Json{{"participantsMessageID", "12#D4"}, {"content", "Bien noté, merci."}});
  list = call("fetch_discussions_list");
  EXPECT_EQ(positionOf(list, "12#D4"), 0);
  // The discussion that slid into the old position. If 12#D4 stood at 3, the one that was at 2 is
  // now there, and an index kept from the first list would reach it by mistake.
  const std::string displaced = list["items"][before]["participantsMessageID"];
  EXPECT_NE(displaced, "12#D4");
  thread = call("fetch_discussion_detail", Json{{"participantsMessageID", "12#D4"}});
  // Threads are returned newest first, so the reply just sent is at 0.
  EXPECT_EQ(thread["sents"][0]["content"], "Bien noté, merci.");

  // A failed send leaves the thread as it was, and the session keeps working.
  httplib::Client control(server_->origin());
  // Arms one refusal for the sending function. The next send consumes it, which is why the second
  // attempt below goes through.
  ASSERT_EQ(control.Post("/__sim/fail-next?function=SaisieMessage")->status, 200);
  EXPECT_EQ(failure("send_discussion_message",
                    Json{{"participantsMessageID", "12#D4"}, {"content", "Perdu ?"}}),
            "Erreur de traitement");
  // The first entry is still the earlier reply, so the refused text was not added locally as if it
  // had been sent.
  EXPECT_EQ(contents(call("fetch_discussion_detail", Json{{"participantsMessageID", "12#D4"}}))[0],
            "Bien noté, merci.");
  call("send_discussion_message",
       Json{{"participantsMessageID", "12#D4"}, {"content", "Second essai."}});
  EXPECT_EQ(contents(call("fetch_discussion_detail", Json{{"participantsMessageID", "12#D4"}}))[0],
            "Second essai.");
  // The discussion that took the old position got nothing.
  EXPECT_EQ(failure("fetch_discussion_detail", Json{{"participantsMessageID", "12#NONE"}}),
            "Discussion introuvable dans le cache");
  // The word comes from the second attempt, the message sent after the reordering, when a position
  // kept from before would have pointed here.
  for (const auto& content :
       contents(call("fetch_discussion_detail", Json{{"participantsMessageID", displaced}})))
    EXPECT_EQ(content.find("essai"), std::string::npos);
}

// New discussions carry their addressees' names.
TEST_F(SchoolTest, NewDiscussionNamesItsRecipient) {
  call("create_new_discussion",
       Json{{"subject", "Travail en retard"},
            {"content", "Bonjour Lucas,\nMerci de rendre ton devoir."},
            {"recipients",
             Json::array({Json{{"id", "4#E02"}, {"kind", 4}, {"name", "BERNARD Lucas"}}})}});
  // Read from the list and not from the result of the creation, so the name is checked as the
  // teacher will see it. The new discussion is the last item.
  Json list = call("fetch_discussions_list");
  const Json& created = list["items"].back();
  EXPECT_EQ(created["subject"], "Travail en retard");
  EXPECT_EQ(created["recipientName"], "BERNARD Lucas");
  EXPECT_FALSE(created.contains("creator"));
}

// The pending lists on Thursday 12:00 of week 11: the school's lessons in both states, and
// what a roll call and a diary saved from the screens change.
TEST_F(SchoolTest, PendingRollCallsAndDiariesOfTheWeek) {
  // The services are called with a context instead of through the commands, because what is
  // pending depends on the time and the context lets the test replace the clock.
  ServiceContext ctx = currentContext(registry_);
  const CivilDateTime thursdayNoon = *parseIsoDay(dayOfWeek(11, 3)) + std::chrono::hours{12};
  ctx.now = [thursdayNoon] { return thursdayNoon; };
  // Cuts "5#W11" so that "5#W11L3" is compared as "L3".
  auto keys = [](const Json& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item["id"].get<std::string>().substr(5));
    return out;
  };
  Json pending = fetchPendingTasks(ctx);
  // L1 and L4 have their roll call done, L9 is a test, L1 and L10 have a diary.
  EXPECT_EQ(keys(pending["pendingAttendance"]), (std::vector<std::string>{"L3", "L10"}));
  EXPECT_EQ(keys(pending["pendingCahier"]), (std::vector<std::string>{"L3", "L4"}));
  EXPECT_EQ(pending["pendingAttendance"][1]["time"], "08:00 - 08:55");
  EXPECT_EQ(pending["pendingAttendance"][1]["subject"], "MATHEMATIQUES");
  EXPECT_EQ(pending["pendingAttendance"][1]["className"], "4B1");

  // An empty list of students is enough: appelFait is what marks the roll call as done. The day is
  // Monday, day 0 of week 11.
  Json rollCall = Json::parse(R"({"courseId": "5#W11L3", "appelFait": true, "placeSaisieDebut": 2,
    "placeSaisieFin": 3, "students": []})");
  rollCall["date"] = dayOfWeek(11, 0);
  saveAttendanceSheet(ctx, rollCall);
  // The entry is not published, yet it has content, and this is enough for the lesson to leave the
  // pending diaries.
  cahierSave(ctx, Json::parse(R"({"courseId": "5#W11L4", "weekNumber": 11, "entries": [{"id": -9001,
    "operation": 1, "published": false, "noteNextSession": "", "privateComment": "",
    "contents": [{"id": -9000, "operation": 1, "category": {"id": 0, "kind": 0}, "educationalPath": -1,
      "description": "<div>Fractions</div>", "attachments": []}], "homework": []}]})"));
  // Each save changes its own list. L3 leaves the roll calls but still lacks a diary, while L4
  // leaves the diaries and was never among the roll calls.
  pending = fetchPendingTasks(ctx);
  EXPECT_EQ(keys(pending["pendingAttendance"]), (std::vector<std::string>{"L10"}));
  EXPECT_EQ(keys(pending["pendingCahier"]), (std::vector<std::string>{"L3"}));
}

}  // namespace
}  // namespace kavel::services
