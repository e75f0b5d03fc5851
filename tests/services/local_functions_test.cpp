// Local functions on a scripted session: cache rules, failure texts, week listings and the
// native commands that expose them.
#include "services/local_functions.h"

#include <gtest/gtest.h>

#include "fake_session.h"
#include "services/service_commands.h"

namespace kavel::services {
namespace {
using testing::FakeSession;
using testing::schoolFacts;

// Drives the local functions and their command wrappers through an Account, which joins a scripted
// session, one set of caches and a clock the test controls. A test queues replies by function
// name, calls a function with a new context, then checks the result and the log of requests.
// Counting requests is how cache hits are told from new reads. In the script a queued reply or
// failure repeats until another one is queued, so the order of queueing is part of each scenario.
Json parse(const char* text) { return Json::parse(text); }

// Stands for one signed-in teacher. The caches live here and not in the context, so they carry
// over from one call to the next.
struct Account {
  std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
  std::shared_ptr<AccountCaches> caches = makeAccountCaches();
  CivilDateTime now = civil(2026, 1, 7, 10, 0);  // Wednesday of week 19

  Account() { session->factsValue = schoolFacts(); }
  // The clock lambda captures this, so a context must not outlive its Account; it reads now at
  // each call and sees later changes.
  ServiceContext ctx() {
    return {session, caches, [this] { return now; }};
  }
};

// message is a std::string, so the comparison with what() is by content and not by pointer.
// Exceptions other than Error pass through and fail the test.
void expectFailure(const std::function<void()>& call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "expected failure: " << message;
  } catch (const Error& e) {
    EXPECT_EQ(e.what(), message);
  }
}

// Returns a marker when nothing is thrown, so a missing failure shows up as a readable mismatch in
// EXPECT_EQ.
std::string failureKind(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.name();
  }
  return "(no failure)";
}

// 4B is also the start of 4B1, so a lookup by name must prefer the exact match over the longer
// one.
const char* kClasses =
    R"({"listeClassesGroupes": {"V": [{"N": "C1", "L": "4B", "G": 1}, {"N": "C2", "L": "4B1", "G": 1},
  {"N": "G1", "L": "4 Latin", "G": 2}]}})";

TEST(GradeCache, ClassesAreFetchedOnceAndNamedByIdOrName) {
  Account a;
  a.session->reply("Navigation", Json::object()).reply("listeClassesGroupes", parse(kClasses));
  a.session->reply("ListeServices", parse(R"({"services": {"V": [{"N": "S1", "L": "MATHS"}]}})"));
  EXPECT_EQ(fetchClasses(a.ctx()),
            parse(R"([{"id": "C1", "name": "4B", "kind": 1}, {"id": "C2", "name": "4B1", "kind": 1},
    {"id": "G1", "name": "4 Latin", "kind": 2}])"));
  // C2 is an id here; the request must carry that id as its resource.
  EXPECT_EQ(fetchServices(a.ctx(), "C2", std::nullopt),
            parse(R"([{"id": "S1", "name": "MATHS"}])"));
  EXPECT_EQ(a.session->sent.back().data["Ressource"]["N"], "C2");
  // Lower case finds 4B, and C1 in the request shows that 4B1 was not taken instead. The services
  // of C1 weren't read yet, so this call does send a request, with the period resolved to T2.
  fetchServices(a.ctx(), "4b", "Trimestre 2");
  EXPECT_EQ(a.session->sent.back().data["Ressource"]["N"], "C1");
  EXPECT_EQ(a.session->sent.back().data["Periode"]["N"], "T2");
  // The three calls so far share one class list.
  EXPECT_EQ(a.session->count("listeClassesGroupes"), 1u);
  // The message quotes the text the caller gave, which is what the user sees.
  expectFailure([&] { fetchServices(a.ctx(), "9Z", std::nullopt); }, "Classe \"9Z\" introuvable");
}

TEST(GradeCache, ServicesOncePerClassWhateverThePeriodAndFailuresAreNotKept) {
  Account a;
  a.session->reply("Navigation", Json::object()).reply("listeClassesGroupes", parse(kClasses));
  a.session->reply("ListeServices", parse(R"({"services": {"V": [{"N": "S1", "L": "MATHS"}]}})"));
  fetchServices(a.ctx(), "4B", "Trimestre 1");
  // Another period but the same class: the count stays at 1 because services are kept by class
  // alone.
  fetchServices(a.ctx(), "4B", "Trimestre 2");
  EXPECT_EQ(a.session->count("ListeServices"), 1u);
  // A failed read reaches the caller as it is, and the next call asks again.
  a.session->fail("ListeServices", "TimeoutError");
  EXPECT_EQ(failureKind([&] { fetchServices(a.ctx(), "4B1", std::nullopt); }), "TimeoutError");
  // Grades need the class's services first, so the same failure surfaces here too, with its kind
  // unchanged.
  EXPECT_EQ(failureKind([&] { fetchGrades(a.ctx(), "4B1", std::nullopt, std::nullopt); }),
            "TimeoutError");
  a.session->reply("ListeServices", parse(R"({"services": {"V": [{"N": "S9", "L": "X"}]}})"));
  EXPECT_EQ(fetchServices(a.ctx(), "4B1", std::nullopt), parse(R"([{"id": "S9", "name": "X"}])"));
  // One read for 4B, two failed ones for 4B1 and the successful one: a failure leaves nothing in
  // the cache.
  EXPECT_EQ(a.session->count("ListeServices"), 4u);
  // The same rule for students: the expired session reaches the caller, then the next call asks
  // again and succeeds.
  a.session->fail("ListeEleves", "SessionExpiredError");
  EXPECT_EQ(failureKind([&] { fetchStudents(a.ctx(), "4B", std::nullopt); }),
            "SessionExpiredError");
  a.session->reply("ListeEleves",
                   parse(R"({"listeEleves": {"V": [{"N": "E1", "L": "ALBERT Zoé"}]}})"));
  // The reply has no kind; the function adds 4 to each student.
  EXPECT_EQ(fetchStudents(a.ctx(), "4B", std::nullopt),
            parse(R"([{"id": "E1", "name": "ALBERT Zoé", "kind": 4}])"));
}

TEST(GradeCache, ClassesFromTheTimetableOrTheLargerList) {
  Account a;
  // With navigation failing, the class list has to come from other pages.
  a.session->fail("Navigation");
  // Not used yet when the second reply to this function is queued below, so both stay in line: the
  // first request gets the empty object, the second the full list.
  a.session->reply("listeClassesGroupes", parse("{}"));
  a.session->reply(
      "PageEmploiDuTemps",
      parse(R"({"ListeCours": [{"ListeContenus": {"V": [{"G": 1, "N": "C1", "L": "4B"}]}}]})"));
  a.session->reply("listeClassesGroupes", parse(kClasses));
  // The timetable yields just 4B; three classes mean that the larger list was then obtained.
  EXPECT_EQ(fetchClasses(a.ctx()).size(), 3u);
  // The class found in the timetable, C1, is the resource of that second request, with the first
  // term as its period although the clock is in the second.
  EXPECT_EQ(a.session->sent.back().data["ressource"]["N"], "C1");
  EXPECT_EQ(a.session->sent.back().data["periode"]["N"], "T1");

  // When all four sources fail, the result is an empty list and not an error.
  Account b;
  b.session->fail("Navigation")
      .fail("listeClassesGroupes")
      .fail("PageEmploiDuTemps")
      .fail("PageNotes");
  EXPECT_EQ(fetchClasses(b.ctx()), Json::array());
  const size_t requests = b.session->sent.size();
  fetchClasses(b.ctx());  // an empty list is tried again
  EXPECT_GT(b.session->sent.size(), requests);
}

TEST(Grades, ServiceChoiceAndCacheUpdates) {
  Account a;
  a.session->reply("Navigation", Json::object()).reply("listeClassesGroupes", parse(kClasses));
  a.session->reply(
      "ListeServices",
      parse(
          R"({"services": {"V": [{"N": "S1", "L": "MATHEMATIQUES"}, {"N": "S2", "L": "SVT"}]}})"));
  // With two services and none named, the function refuses to choose.
  expectFailure([&] { fetchGrades(a.ctx(), "4B", std::nullopt, std::nullopt); },
                "Paramètre service requis (plusieurs services disponibles)");
  expectFailure([&] { fetchGrades(a.ctx(), "4B", "Latin", std::nullopt); },
                "Service \"Latin\" introuvable");
  // The page brings one student, E1, whom the class's student cache is expected to take over
  // below.
  a.session->reply("PageNotes", parse(R"({"listeEleves": {"V": [{"N": "E1", "L": "ALBERT Zoé"}]},
    "listeDevoirs": {"V": [{"N": "D1", "date": {"V": "05/01/2026"}, "listeEleves": {"V": []}}]}})"));
  // The class is given by id and the service in lower case; both resolve to the full entries in
  // the request.
  Json page = fetchGrades(a.ctx(), "C1", "svt", "Trimestre 2");
  EXPECT_EQ(page["assignments"][0]["id"], "D1");
  // Comparing the dumped text also fixes the order of the keys, which isn't alphabetical here. The
  // service gets G 0 though its entry in the list has none.
  EXPECT_EQ(
      a.session->sent.back().data.dump(),
      R"({"ressource":{"N":"C1","G":1,"L":"4B"},"periode":{"N":"T2","G":2,"L":"Trimestre 2"},"service":{"N":"S2","G":0,"L":"SVT"}})");
  // The grade page's students replace the class's students: no ListeEleves request.
  EXPECT_EQ(fetchStudents(a.ctx(), "C1", std::nullopt),
            parse(R"([{"id": "E1", "name": "ALBERT Zoé", "kind": 4}])"));
  EXPECT_EQ(a.session->count("ListeEleves"), 0u);

  Account none;
  none.session->reply("Navigation", Json::object()).reply("listeClassesGroupes", parse(kClasses));
  none.session->reply("ListeServices", parse("{}"));
  // An empty service list gives the same message as an ambiguous one.
  expectFailure([&] { fetchGrades(none.ctx(), "4B", std::nullopt, std::nullopt); },
                "Paramètre service requis (plusieurs services disponibles)");
}

TEST(ReportCard, StudentDesignatedByName) {
  Account a;
  a.session->reply("Navigation", Json::object()).reply("listeClassesGroupes", parse(kClasses));
  a.session->reply("ListeEleves",
                   parse(R"({"listeEleves": {"V": [{"N": "E1", "L": "ALBERT Zoé"}]}})"));
  // The class's student list is read and searched before a report card is requested, so an unknown
  // name ends here.
  expectFailure([&] { fetchBulletin(a.ctx(), "Martin Paul", "4B", std::nullopt); },
                "Élève \"Martin Paul\" introuvable");
  a.session->reply("PageBulletins", parse(R"({"ListeServices": {"V": []}})"));
  a.session->reply("GenerationPDF", parse(R"({"url": {"V": "x.pdf"}})"));
  // Part of the name in lower case is enough to find ALBERT Zoé.
  Json card = fetchBulletin(a.ctx(), "albert", "4B", std::nullopt);
  // The relative x.pdf is completed with the session's server address.
  EXPECT_EQ(card["url"], "https://school.test/pronote/x.pdf");
  const auto& sent = a.session->sent;
  // Counted from the end, since the requests that resolve the class and the student come first.
  EXPECT_EQ(sent[sent.size() - 2].data["eleve"]["N"], "E1");
  EXPECT_EQ(sent[sent.size() - 2].data["periode"]["N"], "T2");  // 7 January is in the second term
}

TEST(Timetable, WeekOfTheGivenDayWithSuperposedCancellationsRemoved) {
  Account a;
  // A and B share place 2, so the canceled A is hidden by B. C is canceled too, but nothing takes
  // its slot and it stays.
  a.session->reply("PageEmploiDuTemps", parse(R"({"ListeCours": [
    {"N": "A", "G": 1, "place": 2, "duree": 2, "estAnnule": true, "DateDuCours": {"V": "05/01/2026 09:00:00"}},
    {"N": "B", "G": 1, "place": 2, "duree": 2, "DateDuCours": {"V": "05/01/2026 09:00:00"}},
    {"N": "C", "G": 1, "place": 6, "duree": 1, "estAnnule": true, "DateDuCours": {"V": "05/01/2026 11:00:00"}}]})"));
  Json week = fetchTimetable(a.ctx(), "2026-01-05");
  // 5 January is 126 days after Monday 1 September: 126 / 7 + 1 = 19.
  EXPECT_EQ(a.session->sent[0].data["numeroSemaine"], 19);
  ASSERT_EQ(week["classes"].size(), 2u);
  EXPECT_EQ(week["classes"][0]["id"], "B");
  EXPECT_EQ(week["classes"][0]["startDate"], "05/01/2026 09:00");
  // Place 2 for 2 blocks ends with block 3, whose ending is 10h00.
  EXPECT_EQ(week["classes"][0]["endDate"], "05/01/2026 10:00");
  EXPECT_EQ(week["classes"][1]["id"], "C");
  // The day argument is accepted in ISO form; the French form used in the results is refused.
  EXPECT_THROW(fetchTimetable(a.ctx(), "05/01/2026"), Error);
}

TEST(Diary, WeekResourcesOverARange) {
  Account a;
  // L1 has a diary entry, L2 has none and L3 is canceled.
  a.session->reply("PageEmploiDuTemps", parse(R"({"ListeCours": [
    {"N": "L1", "G": 1, "place": 0, "duree": 2, "DateDuCours": {"V": "05/01/2026 08:00:00"}, "AvecCdT": true,
     "cahierDeTextes": {"V": {"N": "CDT1"}}},
    {"N": "L2", "G": 1, "place": 4, "duree": 2, "DateDuCours": {"V": "05/01/2026 10:00:00"}},
    {"N": "L3", "G": 1, "place": 8, "duree": 2, "estAnnule": true, "DateDuCours": {"V": "05/01/2026 12:00:00"}}]})"));
  // Without an end day, the single week of the start day is read.
  Json resources = fetchResources(a.ctx(), "2026-01-05", std::nullopt);
  EXPECT_EQ(a.session->count("PageEmploiDuTemps"), 1u);
  ASSERT_EQ(resources.size(), 2u);
  EXPECT_EQ(resources[0]["id"], "CDT1");
  EXPECT_EQ(resources[0]["hasResource"], true);
  // A lesson without a diary entry is still listed, under an id made from the lesson's own; the
  // canceled L3 is left out.
  EXPECT_EQ(resources[1]["id"], "course-L2");
  EXPECT_EQ(resources[1]["startDate"], "05/01/2026 10:00");
  fetchResources(a.ctx(), "2026-01-05", "2026-01-19");
  // Weeks 19, 20 and 21 add three requests to the first one: week 19 is read again, not taken from
  // a cache.
  EXPECT_EQ(a.session->count("PageEmploiDuTemps"), 4u);
  EXPECT_EQ(a.session->sent.back().data["numeroSemaine"], 21);
  // A reversed range gives an empty list and costs no request, as the unchanged count shows.
  EXPECT_EQ(fetchResources(a.ctx(), "2026-01-19", "2026-01-05"), Json::array());
  EXPECT_EQ(a.session->count("PageEmploiDuTemps"), 4u);
}

TEST(Attendance, SaveComputesTheWeek) {
  Account a;
  a.session->reply("SaisieAbsences", Json::object());
  // The caller gives a day and two places; the week, the lesson's place and its length are derived
  // from them.
  saveAttendanceSheet(a.ctx(), parse(R"({"courseId": "L1", "date": "2026-03-09", "appelFait": true,
    "placeSaisieDebut": 12, "placeSaisieFin": 13, "students": []})"));
  const Json& d = a.session->sent.back().data;
  // 9 March is 189 days after 1 September: 189 / 7 + 1 = 28.
  EXPECT_EQ(d["numeroSemaine"], 28);
  EXPECT_EQ(d["date"]["V"], "9/3/2026 0:0:0");
  EXPECT_EQ(d["placeCours"], 12);
  // Both places are included: 13 - 12 + 1 = 2 blocks.
  EXPECT_EQ(d["dureeCours"], 2);
}

// The date is a bare hour and the possession id PM1 is needed for later reads; the by-index tests
// depend on both.
const char* kList = R"({"listeMessagerie": {"V": [
  {"estUneDiscussion": true, "messagePourParticipants": {"V": {"N": "D1"}}, "libelleDate": "9h00",
   "listePossessionsMessages": {"V": [{"N": "PM1"}]}, "nbNonLus": 1}]}})";
// Offers one message to answer, M1, and one send button, whose G 2 must come back in the request
// that sends.
const char* kMessages =
    R"({"listeMessages": {"V": [{"N": "M1", "contenu": "Bonjour", "date": {"V": "06/01/2026 09:00:00"},
  "public_gauche": "Mme Durand"}]}, "messagePourReponse": {"V": {"N": "M1"}},
  "listeBoutons": {"V": [{"L": "Envoyer", "G": 2}]}})";

TEST(Messaging, ByIndexFunctions) {
  Account a;
  a.session->reply("ListeMessagerie", parse(kList)).reply("ListeMessages", parse(kMessages));
  a.session->reply("SaisieMessage", Json::object());
  // An index refers to the cached list, so it means nothing until fetchDiscussionsList has run.
  expectFailure([&] { fetchDiscussionMessagesByIndex(a.ctx(), 0); },
                "Discussion introuvable dans le cache");
  Json list = fetchDiscussionsList(a.ctx());
  // The possessions are withheld from the caller but kept in the cache: the request for messages
  // below still carries PM1.
  EXPECT_FALSE(list["items"][0].contains("possessions"));
  // A label with just an hour is dated with the account's current day, 7 January.
  EXPECT_EQ(list["items"][0]["date"], "07/01/2026 09:00");
  expectFailure([&] { fetchDiscussionMessagesByIndex(a.ctx(), 1); },
                "Discussion introuvable dans le cache");
  // A negative index is refused like one past the end, before a request is sent.
  expectFailure([&] { sendDiscussionMessageByIndex(a.ctx(), -1, "x"); },
                "Discussion introuvable dans le cache");

  // Sending first reads the discussion to learn the reply message and the button, then sends, then
  // refreshes the list and the messages.
  sendDiscussionMessageByIndex(a.ctx(), 0, "Merci");
  EXPECT_EQ(a.session->functions(),
            (std::vector<std::string>{"ListeMessagerie", "ListeMessages", "SaisieMessage",
                                      "ListeMessagerie", "ListeMessages"}));
  // The read made for the sake of a reply must not mark the discussion as read; opening it by
  // index further down does.
  EXPECT_EQ(a.session->sent[1].data["marquerCommeLu"], false);
  EXPECT_EQ(a.session->sent[1].data["listePossessionsMessages"], parse(R"([{"N": "PM1"}])"));
  EXPECT_EQ(a.session->sent[2].data["bouton"]["G"], 2);

  Json messages = fetchDiscussionMessagesByIndex(a.ctx(), 0);
  EXPECT_EQ(a.session->sent.back().data["marquerCommeLu"], true);
  EXPECT_EQ(messages["sents"][0]["creationDate"], "06/01/2026 09:00");
  // The detail names the message a reply should attach to, taken from messagePourReponse.
  EXPECT_EQ(fetchDiscussionDetail(a.ctx(), "D1", false)["defaultReplyMessageID"], "M1");
  expectFailure([&] { fetchDiscussionDetail(a.ctx(), "D404"); },
                "Discussion introuvable dans le cache");
}

TEST(Messaging, NewDiscussionRecipients) {
  Account a;
  a.session->reply("SaisieMessage", Json::object());
  createNewDiscussion(a.ctx(), "Sortie", "Texte", parse(R"([{"id": "E1", "kind": 4}])"));
  // The page's id and kind become N and G, and E 2 is added to the entry.
  EXPECT_EQ(a.session->sent.back().data["listeDestinataires"],
            parse(R"([{"E": 2, "G": 4, "N": "E1"}])"));
  a.session->reply("ListeRessourcesPourCommunication", parse("{}"));
  // A reply without recipients gives an empty array, not null.
  EXPECT_EQ(fetchRecipients(a.ctx()), Json::array());
  EXPECT_EQ(a.session->sent.back().function, "ListeRessourcesPourCommunication");
}

TEST(Commands, RunOnTheCurrentAccount) {
  CommandTable table;
  Account a;
  bool signedIn = false;
  // The context provider runs when a command is called, not at registration, so the table can be
  // filled before sign-in and follows the current account.
  registerServiceCommands(table, [&]() -> ServiceContext {
    if (!signedIn) throw Error("NoSessionError", "Pas de session Pronote active");
    return a.ctx();
  });
  for (const char* name : {"fetch_timetable",
                           "fetch_classes",
                           "fetch_periods",
                           "fetch_services",
                           "fetch_students",
                           "fetch_grades",
                           "fetch_bulletin",
                           "cahier_load",
                           "cahier_save",
                           "fetch_resource_by_id",
                           "fetch_resource_homework",
                           "fetch_resources",
                           "fetch_attendance_sheet",
                           "save_attendance_sheet",
                           "fetch_discussions_list",
                           "fetch_discussion_messages_by_index",
                           "send_discussion_message_by_index",
                           "fetch_recipients",
                           "create_new_discussion",
                           "fetch_discussion_detail",
                           "send_discussion_message",
                           "resolve_period",
                           "ensure_classes_cache",
                           "ensure_services_cache",
                           "ensure_students_cache",
                           "find_class_by_id",
                           "find_entity_by_name",
                           "export_timetable_ics",
                           "timetable_to_ics"})
    EXPECT_TRUE(table.has(name)) << name;

  // The provider's error reaches the caller with its text unchanged.
  expectFailure([&] { (*table.find("fetch_periods"))(Json::object()); },
                "Pas de session Pronote active");
  signedIn = true;
  Json periods = (*table.find("fetch_periods"))(Json::object());
  EXPECT_EQ(periods.size(), 3u);
  EXPECT_EQ((*table.find("resolve_period"))(Json{{"name", "trimestre 3"}})["id"], "T3");
  // The required class is missing from the arguments; this is reported as CommandError, apart from
  // the session's own kinds.
  try {
    (*table.find("fetch_services"))(Json::object());
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.name(), "CommandError");
  }
  // Works on the timetable passed in, so an already loaded week can be exported again as it
  // stands.
  const Json ics = (*table.find("timetable_to_ics"))(
      Json{{"timetable",
            parse(R"({"classes": [{"is": "lesson", "id": "L1", "startDate": "05/01/2026 08:00",
        "endDate": "05/01/2026 09:00", "canceled": true}]})")}});
  EXPECT_NE(ics.get<std::string>().find("STATUS:CANCELLED"), std::string::npos);
  Json list = parse(R"([{"N": "1", "L": "4"}, {"N": "2", "L": "4B1"}])");
  // No entry is exactly 4B. 4B1 matches because it begins with the name asked for; 4 does not,
  // although the name begins with it.
  EXPECT_EQ((*table.find("find_entity_by_name"))(Json{{"list", list}, {"name", "4B"}})["N"], "2");
  // An unknown id gives null here, where the fetch functions raise an error.
  EXPECT_TRUE((*table.find("find_class_by_id"))(Json{{"list", list}, {"id", "7"}}).is_null());
  a.session->reply("Navigation", Json::object()).reply("PageSaisieCahierDeTextes", parse("{}"));
  Json sheet = (*table.find("cahier_load"))(Json{{"courseId", "L1"}, {"weekNumber", 19}});
  // An empty diary page must still give an array, so the caller can loop over it.
  EXPECT_EQ(sheet["entries"], Json::array());
}

}  // namespace
}  // namespace kavel::services
