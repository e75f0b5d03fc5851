// The week's pending roll calls and diaries on a scripted session: which lessons count, how
// many requests it costs, the per-account cache and what a save does to it.
#include "services/pending.h"

#include <gtest/gtest.h>

#include "fake_session.h"
#include "services/local_functions.h"

namespace kavel::services {
namespace {
using testing::FakeSession;
using testing::schoolFacts;

// Checks fetchPendingTasks, which reads the week, keeps the lessons that can be worked and have
// started, then asks for one roll-call sheet per lesson. The diary list comes from the week itself
// and needs no sheet. The Account fixture scripts the week and the navigation, and each test adds
// the sheet replies in the order the lessons are checked. The request log shows what was read
// again, and moving the fixture's clock tests how long a result is kept.
Json parse(const char* text) { return Json::parse(text); }

// Week 19 (Monday 5 January 2026); the teacher looks on Wednesday 7 at 10:00.
const char* kWeek = R"({"ListeCours": [
  {"N": "DONE", "G": 0, "place": 0, "duree": 2, "DateDuCours": {"V": "05/01/2026 08:00:00"},
   "AvecCdT": true, "cahierDeTextes": {"V": {"N": "CDT1", "estDevoir": false}},
   "ListeContenus": {"V": [{"G": 16, "N": "M", "L": "MATHEMATIQUES"}, {"G": 1, "L": "4B"}]}},
  {"N": "TODO", "G": 0, "place": 2, "duree": 2, "DateDuCours": {"V": "05/01/2026 09:00:00"},
   "ListeContenus": {"V": [{"G": 16, "N": "P", "L": "PHYSIQUE"}, {"G": 1, "L": "4B1"}, {"G": 2, "L": "4B1 Labo"}]}},
  {"N": "CANCELED", "G": 0, "place": 26, "duree": 2, "estAnnule": true, "DateDuCours": {"V": "06/01/2026 09:00:00"}},
  {"N": "ABSENT", "G": 0, "place": 28, "duree": 2, "Statut": "Prof. absent", "DateDuCours": {"V": "06/01/2026 10:00:00"}},
  {"N": "KIND3", "G": 3, "place": 30, "duree": 2, "DateDuCours": {"V": "06/01/2026 11:00:00"}},
  {"N": "TEST", "G": 0, "place": 32, "duree": 2, "DateDuCours": {"V": "06/01/2026 12:00:00"},
   "cahierDeTextes": {"V": {"N": "CDT2", "estDevoir": true}}},
  {"N": "OUTING", "G": 0, "place": 40, "duree": 4, "estSortiePedagogique": true, "DateDuCours": {"V": "07/01/2026 08:00:00"}},
  {"N": "NOW", "G": 2, "place": 44, "duree": 2, "Statut": "Remplacement", "DateDuCours": {"V": "07/01/2026 10:00:00"},
   "ListeContenus": {"V": [{"G": 16, "N": "M", "L": "MATHEMATIQUES"}, {"G": 1, "L": "3A"}]}},
  {"N": "LATER", "G": 0, "place": 46, "duree": 2, "DateDuCours": {"V": "07/01/2026 11:00:00"}}]})";

// The caches belong to the account and the clock is read through this at each call, so a test can
// change now between two calls and see results expire.
struct Account {
  std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
  std::shared_ptr<AccountCaches> caches = makeAccountCaches();
  CivilDateTime now = civil(2026, 1, 7, 10, 0);

  Account() {
    session->factsValue = schoolFacts();
    // Both replies repeat, so a test can read the week several times without queueing it again.
    session->reply("PageEmploiDuTemps", parse(kWeek)).reply("Navigation", Json::object());
  }
  ServiceContext ctx() {
    return {session, caches, [this] { return now; }};
  }
  // Sheet replies in the order the lessons are checked (DONE, TODO, NOW).
  void sheets(std::initializer_list<const char*> replies) {
    // Fewer replies than lessons is fine: the last one repeats for the rest.
    for (const char* r : replies) session->reply("PageSaisieAbsences", parse(r));
  }
};

std::vector<std::string> ids(const Json& list) {
  std::vector<std::string> out;
  for (const auto& item : list) out.push_back(item["id"]);
  return out;
}

TEST(PendingTasks, StartedWorkableLessonsWithoutRollCallOrDiary) {
  Account a;
  // One reply per lesson checked. The third spells the key AppelFait, and both spellings must be
  // understood.
  a.sheets({R"({"appelFait": true})", R"({"appelFait": false})", R"({"AppelFait": false})"});
  Json pending = fetchPendingTasks(a.ctx());
  // NOW starts at 10:00 sharp, the current time, and counts as started; LATER at 11:00 does not.
  // The canceled, absent, outing, KIND3 and TEST entries are not checked at all.
  EXPECT_EQ(ids(pending["pendingAttendance"]), (std::vector<std::string>{"TODO", "NOW"}));
  // DONE is missing because it has a diary entry, whatever its sheet says.
  EXPECT_EQ(ids(pending["pendingCahier"]), (std::vector<std::string>{"TODO", "NOW"}));
  // The class name joins the class and the group of the lesson, in the order of its contents.
  EXPECT_EQ(pending["pendingAttendance"][0],
            parse(R"({"id": "TODO", "startDate": "05/01/2026 09:00", "time": "09:00 - 10:00",
              "subject": "PHYSIQUE", "className": "4B1, 4B1 Labo"})"));
  // One timetable read, one navigation, one sheet per lesson checked, on the right day.
  EXPECT_EQ(a.session->functions(),
            (std::vector<std::string>{"PageEmploiDuTemps", "Navigation", "PageSaisieAbsences",
                                      "PageSaisieAbsences", "PageSaisieAbsences"}));
  EXPECT_EQ(a.session->sent[0].data["numeroSemaine"], 19);
  EXPECT_EQ(a.session->sent[3].data["Ressource"]["N"], "TODO");
  EXPECT_EQ(a.session->sent[3].data["Date"]["V"], "5/1/2026 0:0:0");
}

TEST(PendingTasks, ASheetThatDoesNotTellOrIsRefusedListsNothing) {
  Account a;
  a.sheets({R"({"appelFait": false})", "{}"});
  // Queued third, behind the two sheets that are still unused, so it applies to NOW.
  a.session->fail("PageSaisieAbsences", "ServerSideError");
  EXPECT_EQ(ids(fetchPendingTasks(a.ctx())["pendingAttendance"]),
            (std::vector<std::string>{"DONE"}));
}

TEST(PendingTasks, SessionFailuresFailTheWholeList) {
  Account a;
  // Unlike a refused sheet, a rate limit concerns the whole session; a partial list would pass for
  // a complete one.
  a.session->fail("PageSaisieAbsences", "RateLimitedError");
  try {
    fetchPendingTasks(a.ctx());
    ADD_FAILURE() << "a rate limit gave a list";
  } catch (const Error& e) {
    EXPECT_EQ(e.name(), "RateLimitedError");
  }
  // Clears the log so that the count below covers the second attempt alone.
  a.session->sent.clear();
  // Replaces the failure, which was used and would otherwise repeat.
  a.sheets({R"({"appelFait": true})"});
  fetchPendingTasks(a.ctx());  // nothing was kept from the failure
  EXPECT_EQ(a.session->count("PageEmploiDuTemps"), 1u);
}

TEST(PendingTasks, KeptPerAccountForAMinuteAndDroppedBySaves) {
  Account a;
  a.sheets({R"({"appelFait": false})"});
  fetchPendingTasks(a.ctx());
  // At 59 seconds the result is still served from the cache, so the timetable count stays at 1.
  a.now += std::chrono::seconds{59};
  fetchPendingTasks(a.ctx());
  EXPECT_EQ(a.session->count("PageEmploiDuTemps"), 1u);

  a.session->reply("SaisieAbsences", Json::object());
  // Saving a roll call may change the list, so the next call reads the week again although the
  // minute isn't over.
  saveAttendanceSheet(a.ctx(),
                      parse(R"({"courseId": "TODO", "date": "2026-01-05", "appelFait": true,
    "placeSaisieDebut": 2, "placeSaisieFin": 3, "students": []})"));
  fetchPendingTasks(a.ctx());
  EXPECT_EQ(a.session->count("PageEmploiDuTemps"), 2u);

  a.session->reply("SaisieCahierDeTextes", Json::object());
  // Saving a diary drops the result in the same way.
  cahierSave(a.ctx(), parse(R"({"courseId": "TODO", "weekNumber": 19, "entries": []})"));
  fetchPendingTasks(a.ctx());
  EXPECT_EQ(a.session->count("PageEmploiDuTemps"), 3u);

  // The limit is exclusive: a result aged exactly 60 seconds is read again.
  a.now += std::chrono::seconds{60};
  fetchPendingTasks(a.ctx());
  EXPECT_EQ(a.session->count("PageEmploiDuTemps"), 4u);

  Account other;  // another account has its own caches
  other.sheets({R"({"appelFait": false})"});
  fetchPendingTasks(other.ctx());
  EXPECT_EQ(other.session->count("PageEmploiDuTemps"), 1u);
}

TEST(PendingTasks, AtMostTheBoundOfSheetsTheLatestLessons) {
  Account a;
  // The constructor already queued kWeek on the old session; a new one is the simplest way to be
  // rid of it, but it needs its facts and navigation again.
  a.session = std::make_shared<FakeSession>();  // a week of its own
  a.session->factsValue = schoolFacts();
  a.session->reply("Navigation", Json::object());
  std::string week = R"({"ListeCours": [)";
  // Pads to two digits, as the date format requires.
  auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  // Half-hour lessons one after the other on Monday: number 5 has place 5 and starts at 10:30.
  // They are before Wednesday's clock, so each has started.
  for (int i = 0; i < kMaxPendingSheets + 5; ++i) {
    week += std::string(i ? "," : "") + R"({"N": "L)" + std::to_string(i) +
            R"(", "G": 0, "place": )" + std::to_string(i) +
            R"(, "duree": 1, "DateDuCours": {"V": "05/01/2026 )" + two(8 + i / 2) + ":" +
            two(i % 2 * 30) + R"(:00"}})";
  }
  a.session->reply("PageEmploiDuTemps", Json::parse(week + "]}"));
  a.sheets({R"({"appelFait": false})"});
  Json pending = fetchPendingTasks(a.ctx());
  EXPECT_EQ(a.session->count("PageSaisieAbsences"), static_cast<size_t>(kMaxPendingSheets));
  // With five lessons too many, L0 to L4 get no sheet and the list begins at L5: the oldest are
  // dropped.
  EXPECT_EQ(pending["pendingAttendance"][0]["id"], "L5");
  // The diary list isn't bounded, as it costs no request per lesson.
  EXPECT_EQ(pending["pendingCahier"].size(), static_cast<size_t>(kMaxPendingSheets + 5));
}

// Kinds 0 and 2 can be worked unless the lesson is canceled, exempted or has a status telling that
// it didn't take place. The status is free text, matched on a word inside it and whatever its
// case, as in Cours ANNULÉ; Remplacement does not exclude a lesson.
TEST(PendingTasks, WorkableRule) {
  struct Case {
    const char* item;
    bool workable;
  } cases[] = {
      {R"({"is": "lesson", "kind": 0})", true},
      {R"({"is": "lesson", "kind": 2, "status": "Remplacement"})", true},
      {R"({"is": "lesson", "kind": 0, "canceled": true})", false},
      {R"({"is": "lesson", "kind": 0, "exempted": true})", false},
      {R"({"is": "lesson", "kind": 0, "status": "Cours ANNULÉ"})", false},
      {R"({"is": "lesson", "kind": 0, "status": "Professeur absent"})", false},
      {R"({"is": "lesson", "kind": 0, "status": "Cours supprimé"})", false},
      {R"({"is": "lesson", "kind": 1})", false},
      {R"({"is": "lesson", "kind": 3})", false},
      {R"({"is": "lesson", "kind": 4})", false},
      {R"({"is": "activity"})", false},
      {R"({"is": "detention"})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isWorkableLesson(parse(c.item)), c.workable) << c.item;
}

}  // namespace
}  // namespace kavel::services
