// Data sections of the Pronote requests whose member order is fixed (the week timetable, the
// diary sheet and save, the diary homework read, the roll call read and save, the messaging
// writes), compared as JSON text so that the order is checked; and the value rules of the other
// requests. Which members each request carries is checked by the simulated school on every
// integration run (simulator/sim/request_members.cpp), independently of these builders.
#include <gtest/gtest.h>

#include "fake_session.h"
#include "services/attendance.h"
#include "services/classes.h"
#include "services/diary.h"
#include "services/grades.h"
#include "services/messaging.h"
#include "services/report_card.h"
#include "services/timetable.h"

namespace kavel::services {
namespace {
using testing::schoolFacts;

// Builds Pronote requests from fixed school facts and compares the function name, the onglet and
// the data section with literals. The main test walks a table of RequestCase rows. Both sides are
// compared as dumped text, so a member that moves fails as surely as a wrong value. The other
// tests look at single members where only the value matters, at the shared counter of new record
// identifiers and at the helper that writes a member under two spellings. Nothing is sent, so a
// failure here points at a builder or at the facts given to it.
struct RequestCase {
  const char* name;
  PronoteRequest request;
  const char* function;
  std::optional<int> onglet;
  const char* data;  // expected data section, compact JSON in wire order
};

TEST(Requests, DataSectionsAreExact) {
  SessionFacts facts = schoolFacts();
  facts.advancedDiscussionEditor = true;
  // Differs from facts in the editor flag, which decides how a reply's text is written:
  // {"_T":21,"V":"Bonjour"} with the advanced editor, the bare string "Bonjour" without it.
  SessionFacts plainEditor = schoolFacts();

  // File F1 links two parts of this input. The content's attachment carries its name and kind, and
  // uploadedFiles ties the same identifier to upload U1. The expected request therefore lists F1
  // twice: under the content's ListeDocumentsJoints, and in ListeFichiers with IDFichier U1.
  const Json saveRequest = Json::parse(R"({
    "courseId": "L1", "weekNumber": 19,
    "entries": [{"id": -1, "operation": 1, "published": true, "noteNextSession": "n",
      "privateComment": "p",
      "contents": [{"id": -2, "operation": 1, "category": {"id": "0", "kind": 0},
        "educationalPath": -1, "themes": [], "description": "<div>x</div>",
        "attachments": [{"id": "F1", "name": "a.pdf", "kind": 1, "operation": 1}]}],
      "homework": [{"id": -3, "operation": 1, "description": "<div>y</div>", "date": "12/01/2026 0:0:0",
        "difficulty": 2, "duration": 30, "returnKind": 0, "themes": [], "attachments": [],
        "forAllStudents": true}]}],
    "uploadedFiles": [{"uploadId": "U1", "entityId": "F1", "name": "a.pdf"}]})");
  const Json attendance = Json::parse(R"({"courseId": "L1", "date": "2026-03-09", "weekNumber": 28,
    "appelFait": true, "placeSaisieDebut": 12, "placeSaisieFin": 13,
    "students": [{"N": "E1", "L": "Alice", "E": 2, "listeAbsences": [], "listePunitions": [],
      "listeDispenses": [], "listeDemandesDispense": []}]})");
  // Must be set before the table is built, because the roll call save derives the lesson's place
  // in its day from it. Place 12 on 10 blocks a day gives placeCours 2, and places 12 to 13
  // inclusive give dureeCours 2.
  facts.blocksPerDay = 10;

  RequestCase cases[] = {
      {"timetable", timetableRequest(facts, 19), "PageEmploiDuTemps", 16,
       R"({"estEDTAnnuel":false,"estEDTPermanence":false,"avecAbsencesEleve":false,)"
       R"("avecRessourcesLibrePiedHoraire":false,"avecAbsencesRessource":true,)"
       R"("avecInfosPrefsGrille":true,"avecConseilDeClasse":true,"avecCoursSortiePeda":true,)"
       R"("avecDisponibilites":true,"avecRetenuesEleve":true,"edt":{"G":16,"L":"Emploi du temps"},)"
       R"("ressource":{"G":3,"L":"M. Martin","N":"P1"},"Ressource":{"G":3,"L":"M. Martin","N":"P1"},)"
       R"("numeroSemaine":19,"NumeroSemaine":19})"},
      {"diary sheet", diarySheetRequest("L1", 19), "PageSaisieCahierDeTextes", 28,
       R"({"cours":{"N":"L1","G":0},"numeroSemaine":19,"avecJoursPresence":true,"avecCDT":true})"},
      {"diary save", diarySaveRequest(saveRequest), "SaisieCahierDeTextes", 28,
       R"({"cours":{"N":"L1"},"numeroSemaine":19,"ListeModeles":[],"listeCategories":[],)"
       R"("ListeCahierDeTextes":[{"N":-1,"E":1,"Publie":true,"noteProchaineSeance":"n",)"
       R"("commentairePrive":"p","Contenus":[{"N":-2,"E":1,"Categorie":{"N":"0","G":0},)"
       R"("parcoursEducatif":-1,"ListeThemes":[],"Descriptif":{"_T":21,"V":"<div>x</div>"},)"
       R"("ListeDocumentsJoints":[{"N":"F1","G":1,"L":"a.pdf","E":1,"estUnLienInterne":false}]}],)"
       R"("ListeTravauxAFaire":[{"N":-3,"E":1,"Descriptif":{"_T":21,"V":"<div>y</div>"},)"
       R"("avecMiseEnForme":false,"Date":{"_T":7,"V":"12/01/2026 0:0:0"},"niveauDifficulte":2,)"
       R"("duree":30,"genreRendu":0,"ListeThemes":[],"ListeDocumentsJoints":[],"estPourTous":true}]}],)"
       R"("ListeFichiers":[{"N":"F1","G":1,"L":"a.pdf","E":1,"IDFichier":"U1","url":"a.pdf",)"
       R"("estUnLienInterne":false}],"forcerSaisie":false})"},
      {"diary homework", diaryResourceRequest("R1", true), "donneesContenusCDT", 89,
       R"({"pourTAF":true,"cahierDeTextes":{"N":"R1"}})"},
      {"attendance sheet", attendanceSheetRequest(facts, "L1", civil(2026, 3, 9)),
       "PageSaisieAbsences", 113,
       R"({"Professeur":{"G":3,"L":"M. Martin","N":"P1"},"Ressource":{"N":"L1"},)"
       R"("Date":{"_T":7,"V":"9/3/2026 0:0:0"}})"},
      {"attendance save", attendanceSaveRequest(facts, attendance, civil(2026, 3, 9)),
       "SaisieAbsences", 113,
       R"({"cours":{"N":"L1","G":0},"appelFait":true,"numeroSemaine":28,"placeSaisieDebut":12,)"
       R"("placeSaisieFin":13,"placeCours":2,"dureeCours":2,"professeur":{"G":3,"L":"M. Martin","N":"P1"},)"
       R"("date":{"_T":7,"V":"9/3/2026 0:0:0"},"listeColonnes":[],"listeEleves":[{"N":"E1","L":"Alice",)"
       R"("E":2,"listeAbsences":[],"listePunitions":[],"listeDispenses":[],"listeDemandesDispense":[]}],)"
       R"("listeFichiers":[]})"},
      {"reply, rich", replyRequest(facts, "Bonjour", 3, -1001, "M7"), "SaisieMessage", 131,
       R"({"contenu":{"_T":21,"V":"Bonjour"},"bouton":{"N":0,"G":3},"brouillon":{"N":-1001,"E":1},)"
       R"("genreDiscussion":0,"messagePourReponse":{"G":0,"N":"M7"},"listeFichiers":[]})"},
      {"reply, plain", replyRequest(plainEditor, "Bonjour", 1, -1002, "M7"), "SaisieMessage", 131,
       R"({"contenu":"Bonjour","bouton":{"N":0,"G":1},"brouillon":{"N":-1002,"E":1},)"
       R"("genreDiscussion":0,"messagePourReponse":{"G":0,"N":"M7"},"listeFichiers":[]})"},
      {"new discussion",
       newDiscussionRequest(plainEditor, "Sortie", "Texte",
                            Json::array({Json{{"id", "P2"}, {"kind", 3}, {"name", "Mme Durand"}}})),
       "SaisieMessage", 131,
       R"({"contenu":"Texte","objet":"Sortie","estCreationCarnetLiaison":false,"listeFichiers":[],)"
       R"("listeDestinataires":[{"E":2,"G":3,"N":"P2"}]})"},
  };
  // The case name is printed with each failed comparison, since every row fails on the same three
  // lines.
  for (const auto& c : cases) {
    EXPECT_EQ(c.request.function, c.function) << c.name;
    EXPECT_EQ(c.request.onglet, c.onglet) << c.name;
    // Parsing and dumping the literal removes differences of spacing but keeps the order of its
    // members, so the order in which the builder adds members is part of what is checked.
    EXPECT_EQ(c.request.data.dump(), Json::parse(c.data).dump()) << c.name;
  }
}

// Values that the requests compared above do not show: how a period and the teacher are
// written, the report card's period kind, the empty references, the recipients' function.
TEST(Requests, ValueRulesOfTheOtherRequests) {
  const SessionFacts facts = schoolFacts();
  const Json classRef = entityRef("C4B", 1, "4B");
  const Json studentRef = entityRef("E1", 4, "ALBERT Zoé");
  const Period t1 = facts.periods[0];
  const Json services = teacherServicesRequest(facts, classRef, t1).data;
  EXPECT_EQ(services["Periode"].dump(), R"({"N":"T1","G":2,"L":"Trimestre 1"})");
  EXPECT_EQ(services["Professeur"].dump(), R"({"G":3,"L":"M. Martin","N":"P1"})");

  // Same period as T1 but with kind 1 in place of 2. Both report card requests must still write G
  // 2, so they do not copy the period's own kind.
  const Period kindOne{"T1", 1, "Trimestre 1"};
  EXPECT_EQ(reportCardRequest(kindOne, &studentRef, &classRef).data["periode"]["G"], 2);
  EXPECT_EQ(reportCardPdfRequest(kindOne).data["periode"]["G"], 2);
  // Without a student or a class the members stay present as empty objects; they are neither left
  // out nor written as null.
  const Json anonymous = reportCardRequest(t1, nullptr, nullptr).data;
  EXPECT_EQ(anonymous["classe"], Json::object());
  EXPECT_EQ(anonymous["eleve"], Json::object());

  EXPECT_EQ(recipientsRequest(facts, 3).function, "ListeRessourcesPourCommunication");
  // Kind 4 goes to another function than kind 3, and its kinds travel as a typed value whose V is
  // the text "[4]", not a JSON array.
  const PronoteRequest students = recipientsRequest(facts, 4);
  EXPECT_EQ(students.function, "ListePublics");
  EXPECT_EQ(students.data["genres"].dump(), R"({"_T":26,"V":"[4]"})");
}

TEST(Requests, NewRecordIdentifiersCountDownFromOneShared) {
  long long first = nextNewRecordId();
  // An upper bound and not an exact value: the counter is shared, so identifiers taken earlier in
  // the same process lower the first one seen here. From -1001 the next two would be -1002 and
  // -1003.
  EXPECT_LE(first, -1001);
  EXPECT_EQ(nextNewRecordId(), first - 1);
  EXPECT_EQ(nextNewRecordId(), first - 2);
}

// The second spelling has a capital first letter and follows the first one directly. The timetable
// request above shows the same pairing for numeroSemaine and ressource.
TEST(Requests, KeyedPairsAreWrittenTwice) {
  Json d = Json::object();
  putKeyed(d, "numeroSemaine", 3);
  EXPECT_EQ(d.dump(), R"({"numeroSemaine":3,"NumeroSemaine":3})");
}

}  // namespace
}  // namespace kavel::services
