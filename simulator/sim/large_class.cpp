/*
 * Builds the JSON data sections of class 5C on request: the student list, the single service, the
 * grade page of one period and the report card of one student. No state is kept between calls, so
 * they can run in any order. Grades, means and remarks come from mix(), fed with student,
 * assessment and subject numbers; the grade page adds a seed computed from the period identifier.
 * A student is an index into kNames, and studentId() and ability() derive the identifier and level
 * from that index, which keeps the sections consistent with one another.
 */
#include "sim/large_class.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "sim/roster.h"
#include "sim/school.h"

namespace kavel::sim {
namespace {
using namespace std::chrono;

// Sizes kNames as well. Raising it without adding names still compiles, but leaves null pointers
// at the end of the array.
constexpr int kStudents = 35;
constexpr int kAssessments = 30;

// The position is the student's number: identifier, ability and grades all derive from it.
// Inserting a name in the middle therefore changes the results of everyone after it.
const std::array<const char*, kStudents> kNames = {
    "ABADIE Camille",  "BARRE Jules",    "BENOIT Chloé",  "BLANC Nathan",  "BONNET Manon",
    "CARON Théo",      "CHEVALIER Lina", "CLEMENT Adam",  "COLIN Jade",    "D'ALMEIDA Noé",
    "DAVID Louise",    "DUMONT Raphaël", "DUPUIS Alice",  "FAURE Gabriel", "FONTAINE Rose",
    "FRANCOIS Arthur", "GAUTHIER Léna",  "GIRARD Sacha",  "GUERIN Anna",   "HENRY Maël",
    "JOLY Mila",       "LAMBERT Paul",   "LAURENT Ambre", "LE GALL Tom",   "LEMAIRE Julia",
    "LOPEZ Ethan",     "MARCHAND Lou",   "MERCIER Hugo",  "MEYER Élise",   "MOREL Timéo",
    "NICOLAS Iris",    "PERRIN Axel",    "ROBIN Agathe",  "VINCENT Nolan", "ÉTIENNE Margaux",
};
// The last student joined the class on 2 October: earlier assessments are not theirs.
constexpr int kLateStudent = kStudents - 1;

// With 30 assessments each topic comes up three times, numbered 1 to 3 on the grade page.
const std::array<const char*, 10> kTopics = {
    "Fractions",       "Proportionnalité", "Nombres relatifs", "Équations", "Géométrie",
    "Calcul littéral", "Statistiques",     "Aires et volumes", "Pythagore", "Puissances",
};

// Index 0 gives "4#E5C01" and index 34 gives "4#E5C35". The report card finds its student by
// comparing with this exact text.
std::string studentId(int i) {
  const std::string n = std::to_string(i + 1);
  return "4#E5C" + (n.size() < 2 ? "0" + n : n);
}

// A small deterministic mix of the numbers that make one grade.
unsigned mix(unsigned a, unsigned b, unsigned c) {
  // Unsigned arithmetic wraps on overflow, which the mixing relies on; signed integers would make
  // it undefined behaviour.
  unsigned h = a * 2654435761u;
  h ^= b + 0x9e3779b9u + (h << 6) + (h >> 2);
  h ^= c * 40503u + (h >> 13);
  h *= 0x85ebca6bu;
  // Folds the high bits into the low ones, because callers reduce the result with small moduli.
  return h ^ (h >> 16);
}

// Halves as Pronote writes grades: "14" or "12,5".
std::string decimalText(double value) {
  // Adding 0.5 before the cast rounds to the nearest half, for values of zero or more only: 12.3
  // becomes 25.1, then 25 halves, "12,5".
  const long halves = static_cast<long>(value * 2 + 0.5);
  return std::to_string(halves / 2) + (halves % 2 ? ",5" : "");
}

// Two decimals with a comma: "13,75".
std::string twoDecimals(double value) {
  // Rounds to whole cents before splitting, so a rest of 100 cannot occur. 12.05 gives 1205 cents
  // and needs the extra zero to read "12,05".
  const long cents = std::lround(value * 100);
  const long rest = cents % 100;
  return std::to_string(cents / 100) + (rest < 10 ? ",0" : ",") + std::to_string(rest);
}

// The period's first day and a seed for its grades.
sys_days periodStart(const std::string& periodId, sys_days firstMonday, unsigned& seed) {
  // Uses the Sunday of the first week, so a week across New Year counts for the new year.
  // largeClassGradePage repeats this expression for the joining dates; change both together.
  const int y = int(year_month_day{firstMonday + days{6}}.year());
  auto ymd = [](int yy, unsigned m, unsigned d) { return sys_days{year{yy} / month{m} / day{d}}; };
  // An empty identifier leaves the seed at 1. "1#TRI1" and "1#TRI2" differ in their last
  // character, so their seeds and grades differ too.
  seed = 1;
  for (char c : periodId) seed = seed * 31 + static_cast<unsigned char>(c);
  if (periodId == "1#TRI2") return ymd(y, 12, 1);
  if (periodId == "1#TRI3") return ymd(y + 1, 3, 9);
  if (periodId == "1#SEM2") return ymd(y + 1, 2, 1);
  // The first term, and also an unknown or empty identifier, starts on 1 September.
  return ymd(y, 9, 1);
}

// Two to three school days apart, never on a weekend.
sys_days assessmentDay(sys_days start, int k) {
  // Integer division gives offsets 0, 2, 4, 7, 9, 11 and so on, up to 67 days for the thirtieth
  // assessment. A Saturday then moves on two days and a Sunday one.
  sys_days d = start + days{(k * 7) / 3};
  while (weekday{d} == Saturday || weekday{d} == Sunday) d += days{1};
  return d;
}

// Ability of a student (out of 20), spread from about 6 to 18.
double ability(int student) { return 6.0 + (mix(student, 7, 3) % 121) / 10.0; }

}  // namespace

Json largeClassStudents() {
  Json s = Json::array();
  for (int i = 0; i < kStudents; ++i) s.push_back(entity(studentId(i), kNames[i], 4));
  return Json{{"listeEleves", list(s)}};
}

// The service and subject identifiers match the `service` member of the grade page.
Json largeClassServices() {
  return Json{
      {"services", list(Json::array({Json{
                       {"N", kService5C},
                       {"L", "MATHEMATIQUES"},
                       {"G", 0},
                       {"matiere", typed(24, Json{{"N", "1#MATH"}, {"L", "MATHEMATIQUES"}})},
                   }}))}};
}

Json largeClassGradePage(const Json& period, sys_days firstMonday, const std::string& teacher) {
  // A period that is not an object gives empty texts, and the page is then built from 1 September
  // with seed 1.
  const std::string periodId = period.is_object() ? period.value("N", "") : "";
  const std::string periodName = period.is_object() ? period.value("L", "") : "";
  unsigned seed = 0;
  const sys_days start = periodStart(periodId, firstMonday, seed);
  const int y = int(year_month_day{firstMonday + days{6}}.year());

  Json page = Json::object();
  page["service"] = typed(
      24, Json{{"N", kService5C},
               {"L", "MATHEMATIQUES"},
               {"matiere",
                typed(24, Json{{"N", "1#MATH"}, {"L", "MATHEMATIQUES"}, {"couleur", "#3498DB"}})},
               {"professeur", typed(24, Json{{"L", teacher}})},
               {"classe", typed(24, Json{{"L", "5C"}})},
               {"coefficientGeneral", typed(10, "1")}});

  Json studentsOut = Json::array();
  for (int i = 0; i < kStudents; ++i) {
    const std::string joined = (i == kLateStudent ? "02/10/" : "01/09/") + std::to_string(y);
    studentsOut.push_back(Json{
        {"N", studentId(i)},
        {"L", kNames[i]},
        {"P", i + 1},
        {"classe", typed(24, Json{{"L", "5C"},
                                  {"datesDebut", typed(24, Json::array({typed(7, joined)}))}})}});
  }

  Json devoirs = Json::array();
  for (int k = 0; k < kAssessments; ++k) {
    // Assessments 3, 8, 13 and so on (counted from 0) are out of 10. Coefficient "0,5" falls on 1,
    // 7, 13, 19 and 25, which are odd and so never clash with the multiples of 4 that get "2".
    const int scale = k % 5 == 3 ? 10 : 20;
    const char* coefficient = k % 4 == 0 ? "2" : k % 6 == 1 ? "0,5" : "1";
    Json grades = Json::array();
    for (int i = 0; i < kStudents; ++i) {
      // The order of the tests below matters when several divisors fit: 2173 is 53 times 41 and
      // counts as no grade, not as "|1". An ungraded student stays in the list without a `Note`
      // member.
      const unsigned h = mix(i + 1, k + 1, seed);
      Json g = Json{{"N", studentId(i)}, {"L", kNames[i]}};
      if (h % 53 == 0) {
        grades.push_back(g);  // no grade yet
        continue;
      }
      std::string value;
      if (h % 41 == 0)
        value = "|1";
      else if (h % 67 == 0)
        value = "|5";
      else if (h % 97 == 0)
        value = "|3";
      else {
        // Shifts the ability by -4 to +4 in half points.
        double on20 = ability(i) + static_cast<double>(h % 17) / 2.0 - 4.0;
        // decimalText() needs a value of zero or more, and 20 is the top of the scale.
        on20 = on20 < 0 ? 0 : on20 > 20 ? 20 : on20;
        // Grades are drawn out of 20 and then scaled: 13 on an assessment out of 10 becomes 6.5,
        // "6,5".
        value = decimalText(on20 * scale / 20.0);
      }
      g["Note"] = typed(10, value);
      grades.push_back(g);
    }
    // Assessment 12 (from 0) is topic 2 in its second round: "Nombres relatifs 2".
    const std::string name =
        std::string(kTopics[k % kTopics.size()]) + " " + std::to_string(k / kTopics.size() + 1);
    // The identifier takes the period's part after '#', as in "8#5C-TRI2-13". Without a '#', npos
    // + 1 wraps to 0 and the whole text is used.
    devoirs.push_back(Json{
        {"N", "8#5C-" + periodId.substr(periodId.find('#') + 1) + "-" + std::to_string(k + 1)},
        {"date", typed(7, pronoteDate(assessmentDay(start, k)))},
        {"commentaire", name},
        {"bareme", typed(10, std::to_string(scale))},
        {"coefficient", typed(10, coefficient)},
        {"verrouille", false},
        {"listeClasses", list(Json::array({Json{
                             {"listePeriodes", list(Json::array({Json{{"L", periodName}}}))}}}))},
        {"listeEleves", list(grades)}});
  }

  page["listeEleves"] = list(studentsOut);
  page["listeClasses"] = list(Json::array({Json{
      {"N", kClass5C},
      {"L", "5C"},
      {"G", 1},
      {"listePeriodes",
       list(Json::array({entity("1#TRI1", "Trimestre 1", 2), entity("1#TRI2", "Trimestre 2", 2),
                         entity("1#TRI3", "Trimestre 3", 2)}))}}}));
  page["listeDevoirs"] = list(devoirs);
  page["baremeParDefaut"] = typed(10, "20");
  return page;
}

Json largeClassReportCard(const std::string& id, const std::string& teacher) {
  int student = -1;
  // Searches by rebuilding each identifier; an unknown one leaves -1 and yields a JSON null.
  for (int i = 0; i < kStudents; ++i)
    if (studentId(i) == id) student = i;
  if (student < 0) return nullptr;

  struct Subject {
    const char *id, *name, *coefficient, *teacherId, *teacherName;
  };
  // A null teacher name stands for the signed-in teacher, filled in below.
  const Subject subjectsIn[] = {
      {"1#MATH", "MATHEMATIQUES", "3", "3#P0100", nullptr},
      {"1#FR", "FRANCAIS", "3", "3#P0200", "DURAND Anne"},
      {"1#HG", "HISTOIRE-GEOGRAPHIE", "2", "3#P0201", "PETIT Marc"},
      {"1#ANG", "ANGLAIS LV1", "2", "3#P0202", "WILSON Kate"},
      {"1#SVT", "SCIENCES VIE & TERRE", "1,5", "3#P0203", "NOËL Sophie"},
      {"1#EPS", "EDUCATION PHYSIQUE & SPORTIVE", "1", "3#P0204", "GARCIA Marc"},
  };
  const char* remarks[] = {"Des progrès, à confirmer.", "Bon travail, continuez.",
                           "Travail irrégulier ; doit s'investir davantage.",
                           "Excellent trimestre, bravo !", "Ensemble correct."};
  Json subjects = Json::array();
  int s = 0;
  for (const auto& in : subjectsIn) {
    // The inputs are the student and subject numbers only, so the means depend neither on a period
    // nor on the grade page's grades.
    const unsigned h = mix(student + 1, s + 11, 5);
    // Varies the ability by -2 to +2. With abilities from 6 to 18 the mean stays within 4 to 20.
    double mean = ability(student) + static_cast<double>(h % 9) / 2.0 - 2.0;
    mean = mean < 0 ? 0 : mean > 20 ? 20 : mean;
    // The class figures depend on the subject's position alone: averages cycle through 11,00,
    // 11,75 and 12,50.
    const std::string studentAvg = twoDecimals(mean), classAvg = twoDecimals(11.0 + (s % 3) * 0.75),
                      high = twoDecimals(17.5 + (s % 2)), low = twoDecimals(4.5 + (s % 3));
    Json teachers =
        list(Json::array({entity(in.teacherId, in.teacherName ? in.teacherName : teacher, 3)}));
    Json appreciations = Json::array();
    // When the hash is a multiple of 4 the subject has an empty remark list.
    if (h % 4 != 0) appreciations.push_back(Json{{"L", remarks[h % 5]}});
    subjects.push_back(Json{{"Matiere", typed(24, Json{{"N", in.id}, {"L", in.name}})},
                            {"Coefficient", typed(10, in.coefficient)},
                            {"MoyenneEleve", typed(10, studentAvg)},
                            {"MoyenneClasse", typed(10, classAvg)},
                            {"MoyenneSup", typed(10, high)},
                            {"MoyenneInf", typed(10, low)},
                            {"ListeAppreciations", list(appreciations)},
                            {"ListeProfesseurs", teachers}});
    ++s;
  }
  Json general = Json::array({Json{{"Intitule", "Appréciation générale"},
                                   {"L", ability(student) >= 12 ? "Trimestre satisfaisant."
                                                                : "Des efforts à poursuivre."}},
                              Json{{"Intitule", "Vie scolaire"}, {"L", ""}}});
  // The doubled backslash sends a backslash and an n, not a line break.
  return Json{{"ObjetListeAppreciations", typed(24, Json{{"ListeAppreciations", list(general)}})},
              {"graphe", "\\ngraphe"},
              {"ListeServices", list(subjects)}};
}

}  // namespace kavel::sim
