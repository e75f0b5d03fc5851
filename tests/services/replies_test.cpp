// Reply mappings of the Pronote client operations, from small Pronote reply fixtures to the
// records the page reads (after the plain-record conversion).
#include <gtest/gtest.h>

#include <regex>

#include "fake_session.h"
#include "services/attendance.h"
#include "services/classes.h"
#include "services/diary.h"
#include "services/grades.h"
#include "services/messaging.h"
#include "services/plain_record.h"
#include "services/report_card.h"
#include "services/timetable.h"

namespace kavel::services {
namespace {
using testing::FakeSession;
using testing::schoolFacts;

// Runs reply mappings on canned JSON and compares the records they return with literal JSON. Tests
// that need a session queue replies or failures on a FakeSession under the remote function's name,
// call the operation, then read session.sent for the requests it made, in call order. The last
// reply queued for a function keeps serving later calls, so one reply can feed two operations.
// Results holding typed values such as dates go through this helper before comparison, while
// mappings that already give page-ready JSON are compared directly.
Json plain(const Json& v) { return toPlainRecord(v); }
// Fixtures are raw string literals, so a backslash in them reaches the JSON parser as written and
// follows JSON escaping, not C++ escaping.
Json parse(const char* text) { return Json::parse(text); }

// ---------------------------------------------------------------- timetable

TEST(TimetableReply, LessonsOutingsAndDetentions) {
  // The four entries cover a lesson with contents, a lesson with an explicit end, an outing and a
  // detention. They are given out of time order, L2 before L1, and the expected record lists them
  // chronologically. R1 carries "estRetenue": null and still becomes a detention, so the presence
  // of that key decides, not its value.
  FakeSession session;
  session.factsValue = schoolFacts();
  session.reply("PageEmploiDuTemps", parse(R"({
    "avecCoursAnnule": false, "absences": {"x": 1},
    "ListeCours": [
      {"N": "L2", "G": 1, "place": 27, "duree": 2, "DateDuCours": {"_T": 7, "V": "06/01/2026 11:30:00"},
       "CouleurFond": "#AABBCC", "Statut": "Remplacement", "estAnnule": true, "AvecCdT": true,
       "cahierDeTextes": {"V": {"N": "CDT2", "estDevoir": true}},
       "listeVisios": {"V": [{"url": "https://visio.test/1"}]},
       "ListeContenus": {"V": [
         {"G": 16, "N": "M1", "L": "MATHEMATIQUES", "estServiceGroupe": true},
         {"G": 3, "L": "M. Martin"}, {"G": 34, "L": "Mme Aide"}, {"G": 17, "L": "S101"},
         {"G": 1, "N": "C4B", "L": "4B"}, {"G": 2, "N": "G1", "L": "4B-G1"}]}},
      {"N": "L1", "G": 0, "place": 0, "duree": 1, "DateDuCours": {"V": "05/01/2026 08:00:00"},
       "DateDuCoursFin": {"V": "05/01/2026 08:55:00"}, "memo": "Apporter la calculatrice"},
      {"N": "O1", "place": 40, "duree": 4, "DateDuCours": {"V": "07/01/2026 08:00:00"},
       "estSortiePedagogique": true, "motif": "Musée", "accompagnateurs": ["A"],
       "strGenreRess": "Classe", "strRess": "4B"},
      {"N": "R1", "place": 58, "duree": 2, "DateDuCours": {"V": "07/01/2026 17:00:00"},
       "estRetenue": null,
       "ListeContenus": {"V": [{"L": "Retenue", "estHoraire": true}, {"G": 3, "L": "M. Martin"},
                               {"G": 17, "L": "Permanence"}]}}
    ]})"));
  // The ends of L2, O1 and R1 are derived, because those entries give none. One position lasts 30
  // minutes and a day holds 20 of them: L2 at place 27 is slot 7 of the second day, 11:30, and its
  // length of 2 ends it at 12:30. L1 has its own end, 08:55, which wins over the 08:30 its single
  // block would give. Contents are sorted by their G: 16 subject, 3 teacher, 34 personal, 17
  // classroom, 1 and 2 groups.
  Json record = plain(timetableFromWeek(session, 19));
  EXPECT_EQ(record, parse(R"({"absences": {"x": 1}, "withCanceledClasses": false, "classes": [
    {"is": "lesson", "id": "L1", "notes": "Apporter la calculatrice",
     "startDate": "05/01/2026 08:00", "endDate": "05/01/2026 08:55", "blockLength": 1,
     "blockPosition": 0, "weekNumber": 19, "kind": 0, "canceled": false, "exempted": false,
     "test": false, "virtualClassrooms": [], "teacherNames": [], "personalNames": [],
     "classrooms": [], "groupNames": []},
    {"is": "lesson", "id": "L2", "backgroundColor": "#AABBCC", "startDate": "06/01/2026 11:30",
     "endDate": "06/01/2026 12:30", "blockLength": 2, "blockPosition": 27, "weekNumber": 19,
     "kind": 1, "status": "Remplacement", "canceled": true, "exempted": false, "test": true,
     "virtualClassrooms": ["https://visio.test/1"],
     "subject": {"id": "M1", "name": "MATHEMATIQUES", "inGroups": true},
     "teacherNames": ["M. Martin"], "personalNames": ["Mme Aide"], "classrooms": ["S101"],
     "groupNames": ["4B", "4B-G1"], "lessonResourceID": "CDT2"},
    {"is": "activity", "id": "O1", "startDate": "07/01/2026 08:00", "endDate": "07/01/2026 10:00",
     "blockLength": 4, "blockPosition": 40, "weekNumber": 19, "title": "Musée",
     "attendants": ["A"], "resourceTypeName": "Classe", "resourceValue": "4B"},
    {"is": "detention", "id": "R1", "startDate": "07/01/2026 17:00",
     "endDate": "07/01/2026 18:00", "blockLength": 2, "blockPosition": 58, "weekNumber": 19,
     "title": "Retenue", "teacherNames": ["M. Martin"], "personalNames": [],
     "classrooms": ["Permanence"]}]})"));
  // The week number must reach the request unchanged. The key is spelled with a small n here and
  // with a capital N in the class listing below, so the two requests cannot share one key.
  EXPECT_EQ(session.sent.at(0).data["numeroSemaine"], 19);
}

// One lesson whose start cannot be read fails the whole call rather than being dropped from the
// list. The start here has a one-digit day and month and no time.
TEST(TimetableReply, UndecodableStartFailsTheWeek) {
  FakeSession session;
  session.factsValue = schoolFacts();
  session.reply("PageEmploiDuTemps",
                parse(R"({"ListeCours": [{"N": "L1", "DateDuCours": {"V": "5/1/2026"}}]})"));
  try {
    timetableFromWeek(session, 19);
    // Reached only when nothing was thrown. FAIL() records the failure and returns from the test,
    // so the second half does not run on a broken premise.
    FAIL();
  } catch (const Error& e) {
    // The error is identified by its name string, not by a C++ subtype, so renaming it breaks this
    // check even if the type stays the same.
    EXPECT_EQ(e.name(), "UnreachableError");
  }
  // An empty reply is a valid week. Canceled classes count as included when the reply says nothing
  // about them, the class list is present but empty, and the absences member is left out rather
  // than set to null.
  session.reply("PageEmploiDuTemps", parse("{}"));
  EXPECT_EQ(plain(timetableFromWeek(session, 19)),
            parse(R"({"withCanceledClasses": true, "classes": []})"));
}

// Classes are collected from the contents of the week's lessons, keeping kinds 1 and 2 in order of
// first appearance. C4B occurs in two lessons and is listed once, the kind 16 subject is skipped,
// and entries with an empty name (C5) or an empty identifier (X) are dropped.
TEST(TimetableReply, ClassesFromTheWeekOncePerIdentifier) {
  FakeSession session;
  session.factsValue = schoolFacts();
  session.reply("PageEmploiDuTemps", parse(R"({"ListeCours": [
    {"ListeContenus": {"V": [{"G": 1, "N": "C4B", "L": "4B"}, {"G": 16, "N": "M", "L": "MATHS"}]}},
    {"ListeContenus": {"V": [{"G": 2, "N": "G1", "L": "4B-G1"}, {"G": 1, "N": "C4B", "L": "4B"},
                             {"G": 1, "N": "C5", "L": ""}, {"G": 1, "N": "", "L": "X"}]}},
    {"ListeContenus": {"V": [{"G": 1, "N": "C3A", "L": "3A"}]}}]})"));
  EXPECT_EQ(
      teacherClassesFromTimetable(session, civil(2026, 1, 7, 10)),
      parse(R"([{"id": "C4B", "name": "4B", "kind": 1}, {"id": "G1", "name": "4B-G1", "kind": 2},
                      {"id": "C3A", "name": "3A", "kind": 1}])"));
  // The date passed in, Wednesday 7 January 2026, is turned into a school week number. Counting
  // the week of Monday 1 September 2025 as week 1, Monday 5 January comes 126 days or 18 weeks
  // later, which gives 19.
  EXPECT_EQ(session.sent.at(0).data["NumeroSemaine"], 19);
}

// ---------------------------------------------------------------- classes, services, students

TEST(ClassesReplies, ListsWithTheirFallbackMembers) {
  // Each row pairs a mapping function with a reply and its expected list, so another fallback can
  // be covered by adding a row. The mappings share one signature, which lets a plain function
  // pointer hold them. The rows fix the defaults: a class without G is kind 1, a student without G
  // is kind 4, a missing label is an empty name, and a service without a subject uses its own
  // label as the subject.
  struct Case {
    const char* name;
    Json (*map)(const Json&);
    const char* reply;
    const char* expected;
  } cases[] = {
      {"classes", classesFromReply,
       R"({"listeClassesGroupes": {"V": [{"N": "C1", "L": "4B", "G": 1}, {"N": "G1", "L": "Grp", "G": 2}]}})",
       R"([{"id": "C1", "name": "4B", "kind": 1}, {"id": "G1", "name": "Grp", "kind": 2}])"},
      {"classes from listeRessources", classesFromReply,
       R"({"listeRessources": {"V": [{"N": "C1"}]}})", R"([{"id": "C1", "name": "", "kind": 1}])"},
      {"no classes", classesFromReply, R"({})", R"([])"},
      {"services", servicesFromReply,
       R"({"listeServices": {"V": [{"N": "S1", "L": "MATHS 4B", "matiere": {"V": {"L": "MATHEMATIQUES"}},
          "Professeur": {"V": {"L": "M. Martin"}}}, {"N": "S2", "L": "SVT"}]}})",
       R"([{"id": "S1", "name": "MATHS 4B", "subject": "MATHEMATIQUES", "teacher": "M. Martin"},
           {"id": "S2", "name": "SVT", "subject": "SVT", "teacher": ""}])"},
      {"students", studentsFromReply,
       R"({"ListeEleves": {"V": [{"N": "E1", "L": "ALBERT Zoé"}, {"N": "E2", "L": "B", "G": 4}]}})",
       R"([{"id": "E1", "name": "ALBERT Zoé", "kind": 4}, {"id": "E2", "name": "B", "kind": 4}])"},
  };
  // The row name is streamed into the failure message, since the line number is the same for all
  // rows.
  for (const auto& c : cases) EXPECT_EQ(c.map(parse(c.reply)), parse(c.expected)) << c.name;
}

// Opening the page by Navigation is best effort here: its failure must not stop the request for
// the classes that follows. The reply also uses listeClasses, a further key under which the class
// list is accepted, and its entry without G takes kind 1.
TEST(ClassesReplies, BootstrapIgnoresAFailedNavigation) {
  FakeSession session;
  session.fail("Navigation")
      .reply("listeClassesGroupes", parse(R"({"listeClasses": {"V": [{"N": "C1", "L": "4B"}]}})"));
  EXPECT_EQ(teacherClassesBootstrap(session), parse(R"([{"id": "C1", "name": "4B", "kind": 1}])"));
}

// The exact form is pinned because the page receives these as text: four-digit year, two-digit
// fields, three zero milliseconds and a final Z. regex_match needs the whole string to fit, so
// extra characters at either end fail too.
TEST(PeriodSummaries, AreInstantsInIsoForm) {
  Json summaries = periodSummaries(schoolFacts().periods);
  // The size is asserted, not merely expected, so the test stops here before indexing a list that
  // came back too short.
  ASSERT_EQ(summaries.size(), 3u);
  EXPECT_EQ(summaries[0]["name"], "Trimestre 1");
  EXPECT_TRUE(std::regex_match(summaries[0]["start"].get<std::string>(),
                               std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.000Z)")));
}

// ---------------------------------------------------------------- grades

const char* kGradePage = R"({
  "service": {"_T": 24, "V": {"N": "S1", "L": "MATHS", "matiere": {"V": {"N": "M1", "L": "MATHEMATIQUES", "couleur": "#F00"}},
     "professeur": {"V": {"L": "M. Martin"}}, "classe": {"V": {"L": "4B"}},
     "listePeriodes": {"V": [{"arrondiEleve": {"V": "0,5"}}]}}},
  "listeEleves": {"V": [
    {"N": "E1", "L": "ALBERT Zoé", "P": 1, "classe": {"V": {"L": "4B", "datesDebut": {"V": [{"V": "01/09/2025"}]}}}},
    {"N": "E2", "L": "NOUVEAU Léo", "projetsAccompagnement": "PAP", "classe": {"V": {"L": "4B", "datesDebut": {"V": ["15/09/2025"]}}}}]},
  "listeClasses": {"V": [{"N": "C1", "L": "4B", "periodeParDefaut": {"V": {"N": "T1", "L": "Trimestre 1"}},
     "listePeriodes": {"V": [{"N": "T1", "L": "Trimestre 1", "G": 2, "A": true}, {"N": "T2", "L": "Trimestre 2", "estEvaluationCloturee": true}]}}]},
  "listeDevoirs": {"V": [
    {"N": "D1", "date": {"_T": 7, "V": "10/09/2025"}, "commentaire": "Fractions", "coefficient": {"V": "2"},
     "verrouille": true, "listeClasses": {"V": [{"listePeriodes": {"V": [{"L": "Trimestre 1"}]}}]},
     "listeEleves": {"V": [{"N": "E1", "L": "ALBERT Zoé", "Note": {"V": "12,5"}}, {"N": "E2", "L": "NOUVEAU Léo", "Note": {"V": "|1"}}]}},
    {"N": "D2", "date": {"V": "15/09/2025"}, "bareme": {"V": "10"}, "datePublication": {"V": "20/09/2025"},
     "listeClasses": {"V": [{"listePeriodes": {"V": [{"L": "Trimestre 2"}, {"L": "Trimestre 2"}, {"L": ""}]}}]},
     "listeEleves": {"V": [{"N": "E2", "L": "NOUVEAU Léo"}]}},
    {"N": "D3", "date": {"V": ""}, "listeEleves": {"V": [{"N": "E2", "L": "NOUVEAU Léo", "Note": {"V": "|5"}}]}}]}
})";

// The same fixture is read twice with different periods to show the period filter and the
// comparison of assignment dates with the dates on which students joined. E1 joined on 01/09/2025
// and E2 on 15/09/2025. The fixture writes one joining date as a wrapped value and the other as a
// bare string, and both forms must be read.
TEST(GradesReply, PageWithEntryDatesAndPeriodFilter) {
  FakeSession session;
  session.reply("PageNotes", parse(kGradePage));
  // The name is in capitals while the fixture has "Trimestre 1". D1 must still be kept, so period
  // names are matched without regard to case.
  Period t1{"T1", 2, "TRIMESTRE 1"};
  Json page =
      plain(teacherGrades(session, entityRef("C1", 1, "4B"), t1, entityRef("S1", 0, "MATHS")));
  // The service has no coefficient in the fixture, so "1" is filled in. It stays a string, as do
  // the other numbers typed by teachers, which keeps the decimal comma of values such as "12,5".
  EXPECT_EQ(page["service"], parse(R"({"name": "MATHS", "id": "S1",
    "subject": {"name": "MATHEMATIQUES", "id": "M1", "color": "#F00"}, "teacher": "M. Martin",
    "className": "4B", "coefficient": "1"})"));
  // D2 belongs to Trimestre 2 only; D3 to no period at all.
  ASSERT_EQ(page["assignments"].size(), 2u);
  // D1 is dated 10/09/2025. E1 was already in the class, but E2 came five days later and is marked
  // notInClass, with the grade still shown. The value "|1" is passed on as written rather than
  // interpreted, and the missing scale becomes "20".
  EXPECT_EQ(page["assignments"][0], parse(R"({"id": "D1", "date": "10/09/2025", "name": "Fractions",
    "scale": "20", "coefficient": "2", "isLocked": true, "periodNames": ["Trimestre 1"], "grades": [
      {"studentId": "E1", "studentName": "ALBERT Zoé", "value": "12,5", "notInClass": false},
      {"studentId": "E2", "studentName": "NOUVEAU Léo", "value": "|1", "notInClass": true}]})"));
  // An assignment with no period is kept whatever period is asked for, so that it cannot vanish
  // from all of them.
  EXPECT_EQ(page["assignments"][1]["id"], "D3");
  // D3 has an empty date, so there is nothing to compare with the joining date, and the student
  // counts as in the class.
  EXPECT_FALSE(page["assignments"][1]["grades"][0]["notInClass"]);
  // A student without P gets position 0, and specialNeeds appears only for the student whose entry
  // gives it.
  EXPECT_EQ(page["students"], parse(R"([
    {"id": "E1", "name": "ALBERT Zoé", "position": 1, "className": "4B"},
    {"id": "E2", "name": "NOUVEAU Léo", "position": 0, "specialNeeds": "PAP", "className": "4B"}])"));
  // Missing flags on a period mean false: T1 sets only A and is active and not closed, T2 sets
  // only estEvaluationCloturee and is closed and not active. The class entry has no G and gets
  // kind 1.
  EXPECT_EQ(page["classes"], parse(R"([{"id": "C1", "name": "4B", "kind": 1,
    "defaultPeriod": {"id": "T1", "name": "Trimestre 1", "kind": 2},
    "periods": [{"id": "T1", "name": "Trimestre 1", "kind": 2, "active": true, "closed": false},
                {"id": "T2", "name": "Trimestre 2", "kind": 2, "active": false, "closed": true}]}])"));
  EXPECT_EQ(page["defaultScale"], "20");
  // The student rounding comes from the service's first period entry. The fixture gives no class
  // rounding, so that one falls back to "1".
  EXPECT_EQ(page["roundingSettings"], parse(R"({"student": "0,5", "class": "1"})"));

  // The assessment of 15/09 is in class for a student who joined on 15/09.
  session.reply("PageNotes", parse(kGradePage));
  // With T2 requested D1 is filtered out, so D2 moves to index 0. The joining date itself counts
  // as in the class: the comparison is strict, and only an assignment dated before it is marked.
  Json t2page = teacherGrades(session, entityRef("C1", 1, "4B"), {"T2", 2, "Trimestre 2"},
                              entityRef("S1", 0, "M"));
  EXPECT_EQ(t2page["assignments"][0]["id"], "D2");
  EXPECT_EQ(t2page["assignments"][0]["scale"], "10");
  EXPECT_EQ(t2page["assignments"][0]["publicationDate"], "20/09/2025");
  // The fixture lists "Trimestre 2" twice and one empty label for D2. Repeats and empty names are
  // removed, leaving a single name.
  EXPECT_EQ(t2page["assignments"][0]["periodNames"], parse(R"(["Trimestre 2"])"));
  // An assignment entry with no Note still yields a grade record, with an empty value, so the
  // student keeps a cell in the grid.
  EXPECT_EQ(
      t2page["assignments"][0]["grades"][0],
      parse(
          R"({"studentId": "E2", "studentName": "NOUVEAU Léo", "value": "", "notInClass": false})"));
}

// Without a chosen class or service, the operation tries three forms of the request in a fixed
// order and keeps the first usable reply. A failed request and a reply without grade data both
// move it on to the next form.
TEST(GradesReply, DefaultPageTriesThreeSectionsThenGivesTheEmptyPage) {
  FakeSession session;
  session.factsValue = schoolFacts();
  // Failures and replies are consumed in the order they are queued. Navigation fails and is
  // ignored, the first PageNotes request fails, the second gets a two-key reply with no class
  // list, which is not accepted, and the third gets one that is.
  session.fail("Navigation")
      .fail("PageNotes")
      .reply("PageNotes", parse(R"({"a": 1, "b": 2})"))
      .reply("PageNotes",
             parse(R"({"listeClasses": {"V": [{"N": "C1", "L": "4B"}]}, "x": 1, "y": 2})"));
  Json page = teacherGradesDefault(session, schoolFacts().periods[0]);
  EXPECT_EQ(page["classes"][0]["name"], "4B");
  // _rawKeys lists the top-level keys of the reply that was accepted, in reply order. Finding "a"
  // or "b" here would mean the second reply had been used.
  EXPECT_EQ(page["_rawKeys"], parse(R"(["listeClasses", "x", "y"])"));
  ASSERT_EQ(session.count("PageNotes"), 3u);
  // sent[0] is the Navigation request, so the three attempts are at 1 to 3. Comparing the dumped
  // text checks key order as well as content. The first attempt sends an empty ressource, the
  // second one with an identifier, and the third omits the member altogether.
  EXPECT_EQ(session.sent[1].data.dump(),
            R"({"ressource":{},"periode":{"N":"T1","G":2,"L":"Trimestre 1"},"service":{}})");
  EXPECT_EQ(session.sent[2].data["ressource"]["N"], "P1");
  EXPECT_EQ(session.sent[3].data.dump(),
            R"({"periode":{"N":"T1","G":2,"L":"Trimestre 1"},"service":{}})");

  // A separate session is used because its script must contain no usable PageNotes reply. When no
  // attempt succeeds the caller gets a page rather than an exception: the empty page plus an empty
  // _rawKeys, which the expected value adds by hand.
  FakeSession failing;
  failing.factsValue = schoolFacts();
  failing.fail("Navigation").fail("PageNotes");
  Json empty = emptyGradePage();
  empty["_rawKeys"] = Json::array();
  EXPECT_EQ(teacherGradesDefault(failing, schoolFacts().periods[0]), empty);
}

// ---------------------------------------------------------------- report card

TEST(ReportCardReply, SubjectsAveragesTeachersAndPdf) {
  FakeSession session;
  session.factsValue = schoolFacts();
  session.fail("Navigation")
      .reply("PageBulletins", parse(R"({
        "ObjetListeAppreciations": {"V": {"ListeAppreciations": {"V": [{"Intitule": "Appréciation générale", "L": "Bon trimestre"}]}}},
        "graphe": "abc\\ndef\\n",
        "ListeServices": {"V": [
          {"Matiere": {"V": {"N": "M1", "L": "MATHS"}}, "SurMatiere": {"V": "Sciences"}, "Coefficient": {"V": "2,5"},
           "MoyenneEleve": {"V": "12,50"}, "MoyenneClasse": {"V": "11,2"}, "MoyenneSup": {"V": "18"},
           "ListeAppreciations": {"V": [{"L": "Sérieux"}]},
           "ListeElements": {"V": [{"ListeProfesseurs": {"V": [{"N": "P1", "L": "M. Martin"}]}},
                                   {"ListeProfesseurs": {"V": [{"N": "P2", "L": "Mme Durand"}]}}]}},
          {"Matiere": {"V": {"N": "M2", "L": "SVT"}}, "Coefficient": {"V": "abc"}, "MoyenneEleve": {"V": "Abs"},
           "ListeElements": {"V": []}, "ListeProfesseurs": {"V": [{"N": "P3", "L": "X"}]}},
          {"Matiere": {"V": {"N": "M3", "L": "EPS"}}, "ListeProfesseurs": {"V": [{"N": "P4", "L": "Y"}]}}]}})"))
      .reply("GenerationPDF", parse(R"({"url": {"V": "FichiersExternes/bulletin 4B.pdf"}})"));
  Json student = entityRef("E1", 4, "ALBERT Zoé");
  // The record combines two requests: the report itself and the PDF, whose address is added as
  // url. A student is passed and the last argument is null.
  Json record = plain(gradebook(session, schoolFacts().periods[0], &student, nullptr));
  // Coefficients are cut to whole numbers: "2,5" gives 2, unreadable text gives null and a missing
  // one gives 0. Averages keep their decimals, with null for "Abs" or a missing value. Teachers
  // come from ListeElements when that member exists, so M2 with an empty one has no teachers
  // despite its own list, while M3 lacks it and uses its own. In graph only the first backslash-n
  // pair is removed. The space in the PDF path becomes %20.
  EXPECT_EQ(record, parse(R"({
    "overallAssessments": [{"name": "Appréciation générale", "value": "Bon trimestre"}],
    "graph": "abcdef\\n",
    "subjects": [
      {"subject": {"id": "M1", "name": "MATHS", "inGroups": false}, "subjectGroup": "Sciences", "coef": 2,
       "averages": {"student": 12.5, "classOverall": 11.2, "max": 18.0, "min": null},
       "assessments": ["Sérieux"],
       "teachers": [{"name": "M. Martin", "id": "P1"}, {"name": "Mme Durand", "id": "P2"}]},
      {"subject": {"id": "M2", "name": "SVT", "inGroups": false}, "coef": null,
       "averages": {"student": null, "classOverall": null, "max": null, "min": null},
       "assessments": [], "teachers": []},
      {"subject": {"id": "M3", "name": "EPS", "inGroups": false}, "coef": 0,
       "averages": {"student": null, "classOverall": null, "max": null, "min": null},
       "assessments": [], "teachers": [{"name": "Y", "id": "P4"}]}],
    "url": "https://school.test/pronote/FichiersExternes/bulletin%204B.pdf"})"));
  // The period kind must go out with both the report request and the PDF request, so that both
  // concern the same period.
  EXPECT_EQ(session.sent[1].data["periode"]["G"], 2);
  EXPECT_EQ(session.sent[2].data["periode"]["G"], 2);
}

// A reply with no content and one carrying only a message are treated alike, as an unavailable
// page. Neither may produce a record with empty lists, which the page could take for a real report
// card.
TEST(ReportCardReply, EmptyOrMessageRepliesMeanPageUnavailable) {
  for (const char* reply : {"{}", R"({"message": "Aucun bulletin"})"}) {
    // A new session for each reply keeps the request count below from including the previous
    // round.
    FakeSession session;
    session.reply("Navigation", Json::object()).reply("PageBulletins", parse(reply));
    try {
      gradebook(session, schoolFacts().periods[0], nullptr, nullptr);
      FAIL() << reply;
    } catch (const Error& e) {
      EXPECT_EQ(e.name(), "PageUnavailableError");
    }
    // The report is checked before the PDF is asked for, so an unavailable page costs no PDF
    // generation.
    EXPECT_EQ(session.count("GenerationPDF"), 0u);
  }
}

// ---------------------------------------------------------------- class diary

TEST(DiaryReply, SheetWithDefaults) {
  Json sheet = diarySheetFromReply(parse(R"({
    "DateCoursDeb": {"_T": 7, "V": "05/01/2026 08:00:00"}, "DateCoursFin": "05/01/2026 09:00:00",
    "DateTravailAFaire": {"_T": 7, "V": 12}, "CoursSuivant": {"V": {"N": "L9", "NumeroSemaine": 20}},
    "CoursPrecedent": {"N": "ignored"},
    "listeCahiersDeTexte": {"V": [{"N": "CDT1", "cours": {"V": {"N": "L1"}}, "Matiere": {"V": {"N": "M1", "L": "MATHS"}},
      "listeProfesseurs": {"V": [{"L": "M. Martin"}, {}]}, "Date": {"_T": 7, "V": "05/01/2026"},
      "listeContenus": {"V": [{"N": "CT1", "descriptif": {"_T": 21, "V": "<div>Cours</div>"},
         "categorie": {"V": {"N": "3", "G": 3, "libelleIcone": "Cours"}}, "ListeThemes": {"V": [{"L": "Algèbre"}]},
         "ListePieceJointe": {"V": [{"N": "F1", "L": "a.pdf", "G": 1}]}},
        {"descriptif": "brut"}]},
      "ListeTravailAFaire": {"V": [{"N": "T1", "PourLe": {"_T": 7, "V": "12/01/2026"}, "estPourTous": false},
                                    {"N": "T2", "pourTousLesEleves": true, "estPourTous": false}, {"N": "T3"}]}}]},
    "servicesDevoir": {"V": [{"N": "S1", "L": "MATHS", "preferentiel": true,
      "periodes": {"V": [{"N": "T1", "L": "Trimestre 1", "debut": {"_T": 7, "V": "01/09/2025"}, "fin": "30/11/2025"}]}}]},
    "listeClasses": {"V": [{"N": "C1", "L": "4B", "G": 1}]}})"));
  EXPECT_EQ(sheet["courseStart"], "05/01/2026 08:00:00");
  EXPECT_EQ(sheet["courseEnd"], "05/01/2026 09:00:00");
  // The wrapped value is the number 12, not text, so the date is treated as missing and becomes an
  // empty string.
  EXPECT_EQ(sheet["defaultHomeworkDate"], "");
  EXPECT_EQ(sheet["nextCourse"], parse(R"({"id": "L9", "weekNumber": 20, "date": ""})"));
  // The fixture gives the previous course without the V wrapper. Such a member counts as absent,
  // and no key is written for it, unlike a missing date, which gives an empty string.
  EXPECT_FALSE(sheet.contains("previousCourse"));
  const Json& entry = sheet["entries"][0];
  EXPECT_EQ(entry["courseId"], "L1");
  // A teacher without a label keeps a place as an empty string, so the list is as long as the one
  // in the reply.
  EXPECT_EQ(entry["teachers"], parse(R"(["M. Martin", ""])"));
  // educationalPath is -1 when the reply has none. Zero could not serve for this, since 0 can
  // occur as a value, as in the resource fixture further down.
  EXPECT_EQ(entry["contents"][0], parse(R"({"id": "CT1", "description": "<div>Cours</div>",
    "category": {"id": "3", "kind": 3, "iconLabel": "Cours"}, "themes": ["Algèbre"], "educationalPath": -1,
    "attachments": [{"id": "F1", "name": "a.pdf", "kind": 1}]})"));
  EXPECT_EQ(entry["contents"][1]["description"], "brut");
  // A content without a category still gets a complete category record, so readers need no check
  // for its absence. Its identifier is the text "0" while its kind is the number 0.
  EXPECT_EQ(entry["contents"][1]["category"], parse(R"({"id": "0", "kind": 0, "iconLabel": ""})"));
  EXPECT_EQ(entry["homework"][0]["deadline"], "12/01/2026");
  // Three homeworks fix the precedence. T1 has only estPourTous, false, and follows it. T2 has
  // both members, and pourTousLesEleves, true, wins over estPourTous, false. T3 has neither and
  // counts as meant for all students.
  EXPECT_EQ(entry["homework"][0]["forAllStudents"], false);
  EXPECT_EQ(entry["homework"][1]["forAllStudents"], true);
  EXPECT_EQ(entry["homework"][2]["forAllStudents"], true);
  EXPECT_EQ(
      sheet["services"][0]["periods"][0],
      parse(R"({"id": "T1", "name": "Trimestre 1", "start": "01/09/2025", "end": "30/11/2025"})"));
  EXPECT_EQ(sheet["classes"], parse(R"([{"id": "C1", "name": "4B", "kind": 1}])"));

  // An empty reply gives an empty entries array, so the caller can loop over it without testing
  // for null.
  Json empty = diarySheetFromReply(Json::object());
  EXPECT_EQ(empty["entries"], Json::array());
}

// The save report can arrive in either of the two JSON parts of the reply. Inside it the content
// and homework may be wrapped in V or bare, and the homework key may be TAF or taf. The rows mix
// these forms, and the last one shows that a reply without a report gives an empty object, not an
// error.
TEST(DiaryReply, SaveReportForms) {
  struct Case {
    PronoteReply reply;
    const char* report;
  } cases[] = {
      {{parse(R"({"RapportSaisie": {"contenu": {"V": {"N": "C9"}}, "TAF": {"N": "T9"}}})"), Json()},
       R"({"contentId": "C9", "homeworkId": "T9"})"},
      {{Json::object(),
        parse(R"({"RapportSaisie": {"contenu": {"N": "C8"}, "taf": {"V": {"N": "T8"}}}})")},
       R"({"contentId": "C8", "homeworkId": "T8"})"},
      {{Json::object(), Json::object()}, "{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(saveReportFromReply(c.reply), parse(c.report));
}

// Two operations read the same reply: resource maps the contents and the homework date,
// resourceAssignments maps the homework list. Both find the class diary entry by its identifier.
TEST(DiaryReply, ResourceAndItsHomework) {
  FakeSession session;
  const char* reply =
      R"({"ListeCahierDeTextes": {"V": [{"N": "CDT1", "Date": {"V": "05/01/2026 08:00:00"},
    "DateFin": {"V": "05/01/2026 09:00:00"}, "Matiere": {"V": {"N": "M1", "L": "MATHS"}},
    "dateTAF": {"V": "12/01/2026"}, "listeProfesseurs": {"V": [{"L": "M. Martin"}]},
    "listeGroupes": {"V": [{"L": "4B"}]}, "CouleurFond": "#0F0",
    "listeContenus": {"V": [{"N": "CT1", "L": "Chapitre 3", "descriptif": {"V": "<p>x</p>"},
      "categorie": {"V": {"G": 1, "L": "Cours"}}, "parcoursEducatif": 0,
      "ListePieceJointe": {"V": [{"N": "F1", "L": "a.pdf", "G": 1}]},
      "ListeThemes": {"V": [{"N": "TH1", "L": "Algèbre", "Matiere": {"V": {"N": "M1", "L": "MATHS"}}}]}}]},
    "ListeTravailAFaire": {"V": [{"N": "T1", "descriptif": {"V": "<p>Ex 3</p>"}, "PourLe": {"V": "12/01/2026"},
      "TAFFait": false, "niveauDifficulte": 1, "duree": 20, "peuRendre": true,
      "documentRendu": {"V": {"N": "D1", "L": "copie.pdf", "G": 1}}, "cahierDeTextes": {"V": {"N": "CDT1"}}}]}}]}})";
  session.reply("donneesContenusCDT", parse(reply));
  // haveAssignment follows from dateTAF being given. That date has no time, so it is shown at
  // 00:00, and file addresses are built by the session from the file identifiers.
  EXPECT_EQ(plain(resource(session, "CDT1")),
            parse(R"({"id": "CDT1", "startDate": "05/01/2026 08:00",
    "endDate": "05/01/2026 09:00", "subject": {"id": "M1", "name": "MATHS", "inGroups": false},
    "haveAssignment": true, "assignmentDeadline": "12/01/2026 00:00", "teachers": ["M. Martin"],
    "groups": ["4B"], "backgroundColor": "#0F0",
    "contents": [{"id": "CT1", "title": "Chapitre 3", "description": "<p>x</p>", "category": 1,
      "categoryText": "Cours", "files": [{"kind": 1, "name": "a.pdf", "url": "https://school.test/file/F1", "id": "F1"}],
      "themes": [{"id": "TH1", "name": "Algèbre", "subject": {"id": "M1", "name": "MATHS", "inGroups": false}}],
      "educativeValue": 0}]})"));
  // No new reply is queued, so this reads the one used above. canUpload comes from peuRendre, and
  // the uploaded file from documentRendu. The return kind, the attachments and the themes are not
  // in the fixture and take their defaults of 0 and empty lists.
  EXPECT_EQ(plain(resourceAssignments(session, "CDT1")),
            parse(R"([{"id": "T1", "description": "<p>Ex 3</p>",
    "done": false, "deadline": "12/01/2026 00:00", "attachments": [], "difficulty": 1, "length": 20,
    "themes": [], "return": {"kind": 0, "canUpload": true,
      "uploaded": {"kind": 1, "name": "copie.pdf", "url": "https://school.test/file/D1", "id": "D1"}},
    "resourceID": "CDT1"}])"));
  // pourTAF distinguishes this request from the one for contents, and the diary entry is sent by
  // identifier alone. Index 1 is the second request of the session, after the one made by
  // resource.
  EXPECT_EQ(session.sent[1].data.dump(), R"({"pourTAF":true,"cahierDeTextes":{"N":"CDT1"}})");

  session.reply("donneesContenusCDT", parse(R"({"ListeCahierDeTextes": {"V": []}})"));
  // An empty diary list means the requested entry does not exist, and that is reported as an error
  // rather than as an empty resource.
  EXPECT_THROW(resource(session, "CDT1"), Error);
}

// A timetable item is turned into a weekly entry whether or not a diary resource is attached. With
// one, the resource identifier becomes the entry's own. Without one, "course-" is put before the
// item identifier, O1 giving course-O1, so the entry still has an identifier and remains distinct
// from real resources.
TEST(DiaryReply, WeekResourceOfALesson) {
  Json withResource = parse(R"({"is": "lesson", "id": "L1", "weekNumber": 19, "teacherNames": ["M"],
    "groupNames": ["4B"], "classrooms": ["S1"], "lessonResourceID": "CDT1", "subject": {"id": "M1"}})");
  Json r = weekResourceFromItem(withResource);
  EXPECT_EQ(r["id"], "CDT1");
  EXPECT_TRUE(r["hasResource"]);
  Json outing = parse(R"({"is": "activity", "id": "O1", "weekNumber": 19})");
  // Members that the item lacks are written out, as null for dates and as empty arrays for lists,
  // so entries without a resource keep the same shape as the others.
  EXPECT_EQ(weekResourceFromItem(outing),
            parse(R"({"id": "course-O1", "courseId": "O1", "weekNumber": 19,
    "startDate": null, "endDate": null, "teachers": [], "groups": [], "classrooms": [], "contents": [],
    "hasResource": false})"));
}

// ---------------------------------------------------------------- attendance

TEST(AttendanceReply, FlagsCountsAndSaveMetadata) {
  Json columns = parse(
      R"({"V": [{"N": "K13", "G": 13, "L": "Absence"}, {"N": "K14", "G": 14, "L": "Retard", "A": true},
    {"N": "K77", "G": 77, "L": "Autre", "A": false},
    {"N": "O1", "G": 45, "L": "Observation", "genreObservation": 0},
    {"N": "O2", "G": 45, "L": "Oubli de matériel"}, {"N": "O3", "G": 45, "L": "Oubli de materiel"},
    {"N": "O4", "G": 45, "L": "Carte oubliée"}, {"N": "O5", "G": 45, "L": "Leçon non apprise"}]})");
  Json students = Json::array();
  // Twenty-five students are built and the first three get the absence column, so the expected
  // count is 25 - 3 = 22. Students from index 3 on have no columns until they are set below.
  for (int i = 0; i < 25; ++i) {
    Json s{{"N", "E" + std::to_string(i)}, {"L", "Élève " + std::to_string(i)}};
    if (i < 3) s["listeColonnes"] = parse(R"({"V": [{"G": 13, "N": "K13"}]})");
    students.push_back(s);
  }
  // This student is late and also has two type 45 columns, O2 for forgotten material and O4 for
  // the forgotten card. Being late does not lower the present count.
  students[3]["listeColonnes"] =
      parse(R"({"V": [{"G": 45, "N": "O2"}, {"G": 45, "N": "O4"}, {"G": 14, "N": "K14"}]})");
  students[3]["motifAbsentAuPrecedentCoursJournee"] = "Malade";
  students[4]["listeColonnes"] = parse(R"({"V": [{"G": 45, "N": "O3"}]})");
  students[4]["motifAbsentAuPrecedentCoursJournee"] = "";
  students[3]["ListeAbsences"] =
      parse(R"({"V": [{"N": "A1", "G": 14, "placeDebut": 12, "PlaceFin": 13,
    "EstOuverte": 1, "dureeRetard": 10, "tabAbs": [{"N": 5, "place": 12}]}]})");
  Json data{{"ListeEleves", Json{{"V", students}}},
            {"ListeColonnes", columns},
            {"PlaceSaisieDebut", 12},
            {"PlaceSaisieFin", 13}};
  Json sheet = attendanceSheetFromReply(data);
  // Only absence reduces the count: the late student at index 3 is among the 22.
  EXPECT_EQ(sheet["presentCount"], 22);
  EXPECT_EQ(sheet["totalCount"], 25);
  EXPECT_EQ(sheet["appelDone"], false);
  // The reply gives no default length for lateness, so 5 minutes is used.
  EXPECT_EQ(sheet["saveMetadata"]["defaultRetardMinutes"], 5);
  EXPECT_EQ(sheet["saveMetadata"]["columns"][1],
            parse(R"({"id": "K14", "type": 14, "label": "Retard", "active": true})"));
  EXPECT_EQ(sheet["saveMetadata"]["columns"][2]["active"], false);
  // A zero genreObservation is kept as a value and must not be confused with a missing one.
  EXPECT_EQ(sheet["saveMetadata"]["columns"][3]["genreObservation"], 0);
  EXPECT_EQ(sheet["students"][0]["flags"]["absence"], true);
  const Json& s3 = sheet["students"][3];
  // O2 sets oubliMateriel and O4 sets defautsCarnet through their labels. The observations flag
  // stays false, so a type 45 column does not raise it by type alone.
  EXPECT_EQ(s3["flags"],
            parse(R"({"absence": false, "retard": true, "infirmerie": false, "punition": false,
    "exclusion": false, "dispense": false, "observations": false, "encouragements": false,
    "defautsCarnet": true, "leconNonApprise": false, "oubliMateriel": true, "travailNonFait": false})"));
  EXPECT_EQ(s3["previousAbsenceReason"], "Malade");
  // The mapping evens out mixed types: the open mark 1 becomes true, the numeric N of 5 becomes
  // the text "5", and the missing C and raison become an empty string and 0. Start and end are
  // read from keys with different capitals, placeDebut and PlaceFin.
  EXPECT_EQ(s3["events"][0],
            parse(R"({"id": "A1", "type": 14, "placeDebut": 12, "placeFin": 13, "open": true,
    "tabAbs": [{"N": "5", "C": "", "place": 12, "raison": 0}], "retardMinutes": 10})"));
  // The column without its accent is not the "matériel" column.
  EXPECT_EQ(sheet["students"][4]["flags"]["oubliMateriel"], false);
  // An empty reason is treated as no reason, so the key is left out instead of holding an empty
  // string.
  EXPECT_FALSE(sheet["students"][4].contains("previousAbsenceReason"));
  EXPECT_EQ(sheet["students"][5]["kind"], 4);

  // Here a student refers to O1 but the reply defines no columns. With no label to look up, the
  // reference sets no flag and raises no error.
  Json bare = attendanceSheetFromReply(parse(
      R"({"ListeEleves": {"V": [{"N": "E1", "listeColonnes": {"V": [{"G": 45, "N": "O1"}]}}]}})"));
  EXPECT_EQ(bare["students"][0]["flags"]["observations"], false);
  EXPECT_EQ(bare["saveMetadata"]["defaultRetardMinutes"], 5);
}

// ---------------------------------------------------------------- messaging

TEST(DiscussionDates, LabelRule) {
  const auto wednesday = civil(2026, 3, 11, 15, 0);  // a Wednesday
  // The last two rows pass their own now, 2 January 2026, because a label without a year depends
  // on it. 28/12 is placed in the previous year, while 4/1 stays in 2026 although it is two days
  // ahead.
  struct Case {
    const char* label;
    CivilDateTime now;
    CivilDateTime date;
  } cases[] = {
      {"lundi 10h00", wednesday, civil(2026, 3, 9, 10, 0)},
      {"vendredi 10h00", wednesday, civil(2026, 3, 13, 10, 0)},
      {"Dimanche 8h05", wednesday, civil(2026, 3, 8, 8, 5)},
      {"9h30", wednesday, civil(2026, 3, 11, 9, 30)},
      {"12/03/24", wednesday, civil(2024, 3, 12)},
      {"1/2/2025", wednesday, civil(2025, 2, 1)},
      {"28/12", civil(2026, 1, 2, 9, 0), civil(2025, 12, 28)},
      {"4/1", civil(2026, 1, 2, 9, 0), civil(2026, 1, 4)},
  };
  // Dates are compared as ISO text, which makes a mismatch readable in the test output.
  for (const auto& c : cases)
    EXPECT_EQ(formatIsoCivil(discussionDateFromLabel(c.label, c.now)), formatIsoCivil(c.date))
        << c.label;
  // A word that fits none of the label forms is an error. Falling back to today would give the
  // discussion a false date.
  EXPECT_THROW(discussionDateFromLabel("hier", wednesday), Error);
  // A label stuffed with blanks is read by its beginning only, without exhausting the stack.
  EXPECT_THROW(discussionDateFromLabel("lundi" + std::string(1 << 20, ' ') + "10h00", wednesday),
               Error);
}

const char* kDiscussionList = R"({
  "listeEtiquettes": {"V": [{"N": "E1", "L": "Important", "G": 1}]},
  "listeMessagerie": {"V": [
    {"estUneDiscussion": true, "messagePourParticipants": {"V": {"N": "D1"}}, "libelleDate": "lundi 10h00",
     "objet": "Sortie", "public": "4B", "nbNonLus": 2, "nombreMessages": 3, "listePossessionsMessages": {"V": [{"N": "PM1"}]},
     "listeEtiquettes": {"V": [{"N": "E1"}, {"N": "E404"}]}},
    {"estUneDiscussion": true, "messagePourParticipants": {"V": {"N": "D2"}}, "libelleDate": "12/03/24",
     "initiateur": "Mme Durand", "ferme": true},
    {"estUneDiscussion": true, "messagePourParticipants": {"V": {"N": "D3"}}, "profondeur": 1, "libelleDate": "9h00"},
    {"estUneDiscussion": true, "libelleDate": "9h00"},
    {"estUneDiscussion": false, "messagePourParticipants": {"V": {"N": "D5"}}, "libelleDate": "9h00"}]}})";

// Of the five entries only D1 and D2 become discussions. D3 is left out for its depth of 1, the
// fourth has no participants message to identify it, and the fifth is not a discussion.
TEST(DiscussionsReply, ListedDiscussionsAndTheirLabels) {
  Json read = plain(discussionsFromReply(parse(kDiscussionList), civil(2026, 3, 11, 15, 0)));
  // Labels are joined by identifier with the folder list of the same reply, so D1 gets the full E1
  // record and the unknown E404 is dropped. "lundi 10h00" read on Wednesday 11 March gives
  // 09/03/2026. Missing counts become 0 and a missing subject an empty string, while a missing
  // creator or recipient is left out.
  EXPECT_EQ(read, parse(R"({"folders": [{"id": "E1", "name": "Important", "kind": 1}], "items": [
    {"date": "09/03/2026 10:00", "recipientName": "4B", "participantsMessageID": "D1", "numberOfDrafts": 0,
     "subject": "Sortie", "numberOfMessages": 3, "numberOfMessagesUnread": 2, "closed": false,
     "folders": [{"id": "E1", "name": "Important", "kind": 1}]},
    {"creator": "Mme Durand", "date": "12/03/2024 00:00", "participantsMessageID": "D2", "numberOfDrafts": 0,
     "subject": "", "numberOfMessages": 0, "numberOfMessagesUnread": 0, "closed": true, "folders": []}]})"));
}

// The cache holds the current list and an index by identifier. After a refresh the two may hold
// different records for one discussion, so messages already loaded must be looked up through byId,
// not through the list.
TEST(DiscussionsReply, CacheKeepsMessagesOfListedDiscussions) {
  FakeSession session;
  DiscussionCache cache;
  session.reply("ListeMessagerie", parse(kDiscussionList));
  discussions(session, cache, civil(2026, 3, 11, 15, 0));
  ASSERT_EQ(cache.list.size(), 2u);
  // This compares pointers, not contents. Because the record is shared, messages loaded through
  // the list entry are also visible through the index, until the next refresh replaces the list
  // entry.
  EXPECT_EQ(cache.list[0], cache.byId["D1"]);  // one record for a new discussion
  (*cache.byId["D1"])["messages"] = Json{{"sents", Json::array()}};
  // D2 disappears from the next list; D1 stays with its messages in its keyed record.
  Json next = parse(kDiscussionList);
  // Index 1 is D2. D1 stays at index 0, so the next line changes its unread count.
  next["listeMessagerie"]["V"].erase(1);
  next["listeMessagerie"]["V"][0]["nbNonLus"] = 0;
  session.reply("ListeMessagerie", next);
  Json read = discussions(session, cache, civil(2026, 3, 11, 15, 0));
  EXPECT_EQ(cache.list.size(), 1u);
  EXPECT_EQ(cache.byId.count("D2"), 0u);
  // The keyed D1 record is updated in place: the new unread count is written into it while its
  // messages survive. Replacing the record would force them to be requested again.
  EXPECT_TRUE(cache.byId["D1"]->contains("messages"));
  EXPECT_EQ((*cache.byId["D1"])["numberOfMessagesUnread"], 0);
  // The list entry after the refresh is a new record built from the reply alone, which is why it
  // has no messages.
  EXPECT_FALSE(cache.list[0]->contains("messages"));
  EXPECT_EQ(read["items"].size(), 1u);
}

const char* kMessages = R"({
  "listeMessages": {"V": [
    {"N": "M1", "contenu": "Premier", "date": {"V": "09/03/2026 10:00:00"}, "public_gauche": "Mme Durand",
     "hint_gauche": "Professeur", "public_droite": "Moi", "nbPublic": 3},
    {"N": "M2", "estHTML": true, "contenu": {"_T": 21, "V": "<p>Réponse</p>"}, "date": {"V": "10/03/2026 11:00:00"},
     "public_gauche": "Moi", "public_droite": "ALBERT Zoé", "hint_droite": "Élève", "estUnAparte": true,
     "messageSource": {"V": {"N": "M1"}}, "listeDocumentsJoints": {"V": [{"N": "F1", "L": "a.pdf", "G": 1}]},
     "listeMessagesPourContexte": {"V": [{"N": "M0", "contenu": "Ancien", "date": {"V": "01/03/2026 08:00:00"},
        "public_gauche": "M. Dupont", "hint_gauche": "Personnel"}]}},
    {"N": "B1", "brouillon": true, "contenu": "Brouillon", "possessionMessage": {"V": {"N": "PB1"}},
     "messageSource": {"V": {"N": "M2"}}}]},
  "messagePourReponse": {"V": {"N": "M2"}},
  "brouillon": {"V": {"N": "PB2", "estHTML": false, "contenu": "En cours"}},
  "listeBoutons": {"V": [{"L": "Répondre", "G": 9}, {"L": "Envoyer à tous", "G": 3}, {"L": "Envoyer", "G": 1}]}})";

// One reply yields three things: sent messages with the newest first, drafts, and the button to
// send with. A side named "Moi" is left out, so M1 has only an author and M2 only a receiver, and
// the kind of the other person comes from the hint: Professeur 3, Élève 4, Personnel 34.
TEST(MessagesReply, SentMessagesDraftsAndButton) {
  FakeSession session;
  Json list = plain(messageListFromReply(session, parse(kMessages)));
  // amountOfRecipients is nbPublic plus one: M1 has 3 and gives 4, M2 has none, counted as 1, and
  // gives 2. replyingTo holds the whole source message, found in the same reply. PB1 is a draft
  // from the message list, whereas PB2 comes from the separate brouillon member and, having no
  // source, takes the default reply message. Among the buttons 9 is passed over and 3 is used.
  EXPECT_EQ(list, parse(R"({
    "sents": [
      {"id": "M2", "content": "<p>Réponse</p>", "creationDate": "10/03/2026 11:00",
       "receiver": {"name": "ALBERT Zoé", "kind": 4}, "partialVisibility": true, "amountOfRecipients": 2,
       "files": [{"kind": 1, "name": "a.pdf", "url": "https://school.test/file/F1", "id": "F1"}],
       "transferredMessages": [{"id": "M0", "content": "Ancien", "creationDate": "01/03/2026 08:00",
         "author": {"name": "M. Dupont", "kind": 34}, "partialVisibility": false, "amountOfRecipients": 2, "files": []}],
       "replyMessageID": "M1",
       "replyingTo": {"id": "M1", "content": "Premier", "creationDate": "09/03/2026 10:00",
         "author": {"name": "Mme Durand", "kind": 3}, "partialVisibility": false, "amountOfRecipients": 4,
         "files": [], "transferredMessages": []}},
      {"id": "M1", "content": "Premier", "creationDate": "09/03/2026 10:00",
       "author": {"name": "Mme Durand", "kind": 3}, "partialVisibility": false, "amountOfRecipients": 4,
       "files": [], "transferredMessages": []}],
    "drafts": [{"possessionID": "PB1", "replyMessageID": "M2", "content": "Brouillon", "isHTML": false},
               {"possessionID": "PB2", "replyMessageID": "M2", "content": "En cours", "isHTML": false}],
    "defaultReplyMessageID": "M2", "sendAction": 3, "canIncludeStudentsAndParents": true})"));
}

// Sending depends on earlier calls: discussions fills the cache, then discussionMessages stores
// the messages, the default reply message and the send action in the discussion record. Sending
// reads them from there, so the order matters.
TEST(MessagesReply, SendingRulesAndButtonKinds) {
  // Queues the replies and loads the list, so the first request in each block is ListeMessagerie.
  // The messages are only queued, not requested, which leaves the first block free to try sending
  // too early.
  auto setup = [](FakeSession& session, DiscussionCache& cache, Json messages = parse(kMessages)) {
    session.factsValue = schoolFacts();
    session.reply("ListeMessagerie", parse(kDiscussionList)).reply("ListeMessages", messages);
    session.reply("SaisieMessage", Json::object());
    discussions(session, cache, civil(2026, 3, 11, 15, 0));
  };
  {
    FakeSession session;
    DiscussionCache cache;
    setup(session, cache);
    // This copies the shared pointer, not the record. The refresh after a send replaces the list
    // entries, but d still refers to the record the index keeps and updates, so it can be used for
    // the second send.
    auto d = cache.list[0];
    try {
      // The attempt must fail before any request is made. The list of functions checked below
      // confirms it, as it contains no SaisieMessage ahead of ListeMessages.
      discussionSendMessage(session, cache, d, "x", false, std::nullopt, civil(2026, 3, 11));
      FAIL();
    } catch (const Error& e) {
      EXPECT_EQ(e.name(), "DiscussionMessagesMissingError");
      EXPECT_STREQ(e.what(), "You should request messages before sending anything");
    }
    discussionMessages(session, *d);
    discussionSendMessage(session, cache, d, "Merci", true, std::nullopt, civil(2026, 3, 11));
    const auto& sent = session.sent;
    // A send is followed by a reload of the list and then of the messages, so the cache shows the
    // new message without a further call by the page.
    EXPECT_EQ(session.functions(),
              (std::vector<std::string>{"ListeMessagerie", "ListeMessages", "SaisieMessage",
                                        "ListeMessagerie", "ListeMessages"}));
    EXPECT_EQ(sent[2].data["bouton"]["G"], 1);  // 3 with students and parents becomes 1
    // No message to answer was given, so the default from the loaded messages, M2, is used.
    EXPECT_EQ(sent[2].data["messagePourReponse"]["N"], "M2");
    // A new message is sent as a draft under a temporary negative number, -1001 or lower, which
    // cannot be taken for an identifier given by the server.
    EXPECT_LE(sent[2].data["brouillon"]["N"].get<long long>(), -1001);
    // The reload after sending must not mark the discussion as read, since the user did not open
    // it.
    EXPECT_EQ(sent[4].data["marquerCommeLu"], false);
    discussionSendMessage(session, cache, d, "Merci", false, "M1", civil(2026, 3, 11));
    // Index 5 is the second save, after the five requests listed above. With the students and
    // parents argument false the button stays 3, and the explicit "M1" takes the place of the
    // default reply message.
    EXPECT_EQ(session.sent[5].data["bouton"]["G"], 3);
    EXPECT_EQ(session.sent[5].data["messagePourReponse"]["N"], "M1");
  }
  {
    FakeSession session;
    DiscussionCache cache;
    // Without buttons the messages still load, but no send action is stored. Sending then fails
    // with a different error from the one for messages not loaded, so callers can tell the two
    // cases apart.
    Json noButton = parse(kMessages);
    noButton["listeBoutons"]["V"] = Json::array();
    setup(session, cache, noButton);
    auto d = cache.list[0];
    discussionMessages(session, *d);
    EXPECT_FALSE((*d)["messages"]["canIncludeStudentsAndParents"]);
    try {
      discussionSendMessage(session, cache, d, "x", false, std::nullopt, civil(2026, 3, 11));
      FAIL();
    } catch (const Error& e) {
      EXPECT_EQ(e.name(), "DiscussionActionError");
    }
    // The action is checked before the save request, so nothing is sent to the server in this
    // case.
    EXPECT_EQ(session.count("SaisieMessage"), 0u);
  }
}

// The second argument is the kind asked for, used for entries without a G of their own: M. Petit
// becomes 3 and the student 4, while M. Dupont keeps his 34. The list is accepted under either of
// two keys, one in each call.
TEST(RecipientsReply, TeachersAndOtherKinds) {
  Json teachers = recipientsFromReply(parse(R"({"listeRessourcesPourCommunication": {"V": [
    {"N": "P2", "L": "Mme Durand", "G": 3, "estPrincipal": true, "fonction": {"V": {"N": "F1", "L": "Professeur principal"}},
     "listeRessources": {"V": [{"N": "M1", "L": "MATHEMATIQUES"}, {"N": "M2", "L": "Algèbre", "estUneSousMatiere": true,
        "libelleMatiere": "MATHEMATIQUES"}, {"N": "M3", "L": "SVT"}]}},
    {"N": "P3", "L": "M. Petit"}]}})"),
                                      3);
  // A sub-subject is not listed by itself but placed under the subject named in its
  // libelleMatiere: Algèbre goes into the sub list of MATHEMATIQUES, and SVT keeps an empty one. A
  // recipient without a function has no function key.
  EXPECT_EQ(teachers, parse(R"([
    {"id": "P2", "name": "Mme Durand", "kind": 3, "isPrincipal": true, "subjects": [
      {"id": "M1", "name": "MATHEMATIQUES", "sub": [{"id": "M2", "name": "Algèbre", "from": "MATHEMATIQUES"}]},
      {"id": "M3", "name": "SVT", "sub": []}], "function": {"id": "F1", "name": "Professeur principal"}},
    {"id": "P3", "name": "M. Petit", "kind": 3, "isPrincipal": false, "subjects": []}])"));
  Json students = recipientsFromReply(parse(R"({"listePublics": {"V": [
    {"N": "E1", "L": "ALBERT Zoé", "classes": {"V": [{"L": "4B"}, {"L": "4B-G1"}]}},
    {"N": "S1", "L": "M. Dupont", "G": 34, "estProfPrincipal": false, "fonction": {"V": {"L": "CPE"}}}]}})"),
                                      4);
  // Only the first class of a student is kept, "4B" and not the group "4B-G1". A function without
  // an identifier is kept with an empty one, since its name is still worth showing.
  EXPECT_EQ(students, parse(R"([
    {"id": "E1", "name": "ALBERT Zoé", "kind": 4, "isPrincipal": false, "subjects": [], "className": "4B"},
    {"id": "S1", "name": "M. Dupont", "kind": 34, "isPrincipal": false, "subjects": [],
     "function": {"id": "", "name": "CPE"}}])"));
}

}  // namespace
}  // namespace kavel::services
