/*
 * Answers the class, service, pupil, grade and report card requests with JSON built from constants
 * and the school roster. Each builder takes the identifiers it needs from the request data and
 * returns only the data part; the wrapper in registerGradeFunctions puts that into the reply.
 * Requests about kClass5C, or about a pupil the large-class helper recognises, are handed to the
 * helpers of sim/large_class.h. The builders change no session or school state, so the calls may
 * come in any order once the session is at Stage::Ready.
 */
#include "sim/grade_functions.h"

#include <chrono>

#include "sim/large_class.h"
#include "sim/roster.h"
#include "sim/school.h"
#include "sim/typed_values.h"

namespace kavel::sim {
namespace {
using namespace std::chrono;

// Empty when the session has no account, so the builders can use the result without a check.
std::string teacherName(const CallContext& ctx) {
  return ctx.session.account ? ctx.session.account->resourceName : "";
}

Json classesList() {
  return Json{{"listeClassesGroupes",
               list(Json::array({entity(kClass4B, "4B", 1), entity(kClass4B1, "4B1", 1),
                                 entity(kClass3A, "3A", 1), entity(kGroupLatin, "4B Latin", 2),
                                 entity(kClass5C, "5C", 1)}))}};
}

// A class without a branch here, such as kGroupLatin, gets an empty service list and not an error.
// The large class returns early because its helper already supplies the whole data object.
Json servicesOf(const std::string& classId) {
  Json s = Json::array();
  auto add = [&](const std::string& id, const std::string& name, const std::string& subject) {
    s.push_back(Json{{"N", id},
                     {"L", name},
                     {"G", 0},
                     {"matiere", typed(24, Json{{"N", "1#X"}, {"L", subject}})}});
  };
  if (classId == kClass4B) {
    add("7#S4BMATH", "MATHEMATIQUES", "MATHEMATIQUES");
    add("7#S4BAP", "ACCOMPAGNEMENT PERSO.", "MATHEMATIQUES");
  } else if (classId == kClass4B1) {
    add("7#S4B1MATH", "MATHEMATIQUES", "MATHEMATIQUES");
  } else if (classId == kClass3A) {
    add("7#S3AMATH", "MATHEMATIQUES", "MATHEMATIQUES");
  } else if (classId == kClass5C) {
    return largeClassServices();
  }
  return Json{{"services", list(s)}};
}

// Filters the roster by class and keeps its order; an unknown class gives an empty list.
Json studentsOf(const std::string& classId) {
  if (classId == kClass5C) return largeClassStudents();
  Json s = Json::array();
  for (const auto& st : students())
    if (st.classId == classId) s.push_back(entity(st.id, st.name, 4));
  return Json{{"listeEleves", list(s)}};
}

Json gradePage(CallContext& ctx) {
  const School& school = ctx.state.school();
  // The year of the Sunday that ends the first school week, used for all the dates built on this
  // page. If that Monday were 30 December 2024, adding 6 days would reach 5 January 2025 and y
  // would be 2025.
  const int y = int(year_month_day{school.firstMonday() + days{6}}.year());
  const std::string classId = classOf(ctx.data().value("ressource", Json()));
  const std::string serviceId = classOf(ctx.data().value("service", Json()));
  // The requested period matters only on this branch; the page built below holds the same
  // assignments whatever period is asked for.
  if (classId == kClass5C)
    return largeClassGradePage(ctx.data().value("periode", Json()), school.firstMonday(),
                               teacherName(ctx));
  Json page = Json::object();
  page["service"] = typed(
      24, Json{{"N", serviceId},
               {"L", "MATHEMATIQUES"},
               {"matiere",
                typed(24, Json{{"N", "1#MATH"}, {"L", "MATHEMATIQUES"}, {"couleur", "#3498DB"}})},
               {"professeur", typed(24, Json{{"L", teacherName(ctx)}})},
               {"classe", typed(24, Json{{"L", "4B"}})},
               {"coefficientGeneral", typed(10, "1")}});
  Json students_ = Json::array();
  Json grades1 = Json::array(), grades2 = Json::array();
  // Grades are texts with a decimal comma, mixed with entries starting with "|", so a reader
  // cannot treat every value as a number. They are dealt out in turn: the third pupil gets "15"
  // and "8,5", and the fourth starts over with "12,5" and "|3".
  const char* values1[] = {"12,5", "|1", "15"};
  const char* values2[] = {"|3", "|5", "8,5"};
  int i = 0;
  for (const auto& st : students()) {
    // Skipped before i is incremented, so i counts the pupils of this class and not roster
    // positions. That keeps "P" running from 1 without gaps and makes the first pupil of any class
    // start with the first grade.
    if (st.classId != classId) continue;
    // `joined` holds day and month only and the year is added here: with y = 2024, "15/11" becomes
    // "15/11/2024". An empty value means the pupil has been there since 1 September.
    std::string joined =
        st.joined.empty() ? "01/09/" + std::to_string(y) : st.joined + "/" + std::to_string(y);
    students_.push_back(Json{
        {"N", st.id},
        {"L", st.name},
        {"P", i + 1},
        {"classe", typed(24, Json{{"L", "4B"},
                                  {"datesDebut", typed(24, Json::array({typed(7, joined)}))}})}});
    // Both grade lists repeat the pupil's identifier in "N", which ties a grade to its pupil
    // without relying on list positions.
    grades1.push_back(Json{{"N", st.id}, {"L", st.name}, {"Note", typed(10, values1[i % 3])}});
    grades2.push_back(Json{{"N", st.id}, {"L", st.name}, {"Note", typed(10, values2[i % 3])}});
    ++i;
  }
  // Wraps one period name in the nesting used by an assignment: a list of classes with a single
  // entry, which holds a list of periods with a single entry.
  auto inPeriod = [](const char* name) {
    return list(Json::array({Json{{"listePeriodes", list(Json::array({Json{{"L", name}}}))}}}));
  };
  // The three assignments differ in shape on purpose of coverage: the first has every field, the
  // second has no scale, coefficient or lock flag, and the third has its own scale of 10, no class
  // list and no grades. Readers must cope with each absent member; the page also carries a default
  // scale of 20.
  Json devoirs = Json::array();
  devoirs.push_back(Json{{"N", "8#D1"},
                         {"date", typed(7, "10/09/" + std::to_string(y))},
                         {"commentaire", "Fractions"},
                         {"bareme", typed(10, "20")},
                         {"coefficient", typed(10, "2")},
                         {"verrouille", false},
                         {"listeClasses", inPeriod("Trimestre 1")},
                         {"listeEleves", list(grades1)}});
  devoirs.push_back(Json{{"N", "8#D2"},
                         {"date", typed(7, "02/12/" + std::to_string(y))},
                         {"commentaire", "Équations"},
                         {"listeClasses", inPeriod("Trimestre 2")},
                         {"listeEleves", list(grades2)}});
  devoirs.push_back(Json{{"N", "8#D3"},
                         {"date", typed(7, "20/09/" + std::to_string(y))},
                         {"commentaire", "Calcul mental"},
                         {"bareme", typed(10, "10")},
                         {"listeEleves", list(Json::array())}});
  page["listeEleves"] = list(students_);
  page["listeClasses"] = list(Json::array(
      {Json{{"N", classId},
            {"L", "4B"},
            {"G", 1},
            {"listePeriodes", list(Json::array({entity("1#TRI1", "Trimestre 1", 2)}))}}}));
  page["listeDevoirs"] = list(devoirs);
  page["baremeParDefaut"] = typed(10, "20");
  return page;
}

// The order of the checks matters: no pupil gives a message only, then the large-class helper is
// tried, and any other identifier gets the same fixed card.
Json reportCard(CallContext& ctx) {
  const std::string student = classOf(ctx.data().value("eleve", Json()));
  if (student.empty()) return Json{{"message", "Aucun bulletin"}};
  // A null result means the helper does not handle this pupil, so the fixed card below is built
  // instead.
  if (Json large = largeClassReportCard(student, teacherName(ctx)); !large.is_null()) return large;
  Json teachers = list(Json::array({entity("3#P0100", teacherName(ctx), 3)}));
  Json subjects = Json::array();
  subjects.push_back(
      Json{{"Matiere", typed(24, Json{{"N", "1#MATH"}, {"L", "MATHEMATIQUES"}})},
           {"Coefficient", typed(10, "3")},
           {"MoyenneEleve", typed(10, "13,75")},
           {"MoyenneClasse", typed(10, "11,20")},
           {"MoyenneSup", typed(10, "17,50")},
           {"MoyenneInf", typed(10, "6,00")},
           {"ListeAppreciations", list(Json::array({Json{{"L", "Bon travail, continuez."}}}))},
           {"ListeProfesseurs", teachers}});
  // This subject has "Abs" where the first has a number, and it lacks the class averages and the
  // teacher list, so those members are optional for a reader.
  subjects.push_back(Json{{"Matiere", typed(24, Json{{"N", "1#LAT"}, {"L", "LATIN"}})},
                          {"Coefficient", typed(10, "1,5")},
                          {"MoyenneEleve", typed(10, "Abs")},
                          {"ListeElements", list(Json::array())}});
  // The value of "graphe" starts with a real backslash followed by the letter n; the doubled
  // backslash in the source keeps it from becoming a line break.
  return Json{{"ObjetListeAppreciations",
               typed(24, Json{{"ListeAppreciations",
                               list(Json::array({Json{{"Intitule", "Appréciation générale"},
                                                      {"L", "Trimestre satisfaisant."}}}))}})},
              {"graphe", "\\ngraphe"},
              {"ListeServices", list(subjects)}};
}

}  // namespace

void registerGradeFunctions(FunctionRegistry& registry) {
  auto add = [&](const char* name, std::function<Json(CallContext&)> fn) {
    // The builder is moved into the stored handler, which outlives this function. Its result goes
    // through ctx.reply, so builders need not know what the data member is called in the session's
    // version.
    registry.add(name, Stage::Ready,
                 [fn = std::move(fn)](CallContext& ctx) { return ctx.reply(fn(ctx)); });
  };
  add("listeClassesGroupes", [](CallContext&) { return classesList(); });
  // This function reads "Ressource" with a capital, while ListeEleves and PageNotes read
  // "ressource". JSON member names are case-sensitive, so the two spellings are not
  // interchangeable.
  add("ListeServices",
      [](CallContext& ctx) { return servicesOf(classOf(ctx.data().value("Ressource", Json()))); });
  add("ListeEleves",
      [](CallContext& ctx) { return studentsOf(classOf(ctx.data().value("ressource", Json()))); });
  add("PageNotes", [](CallContext& ctx) { return gradePage(ctx); });
  add("PageBulletins", [](CallContext& ctx) { return reportCard(ctx); });
  // Ignores the request and gives a fixed relative address, whose last part matches the name set
  // in reportCardFile().
  add("GenerationPDF", [](CallContext&) {
    return Json{{"url", typed(23, "FichiersExternes/Bulletins 4B.pdf")}};
  });
}

}  // namespace kavel::sim
