/*
 * Converts grades between typed text, server codes and numbers, and maps the server's grade page
 * to plain JSON. The text functions at the top need no session. Fetching goes through a request,
 * then gradePageFromReply, after which teacherGrades keeps only the assignments of the wanted
 * period. teacherGradesDefault works without a known class or service: it tries several data
 * sections in turn and ends with emptyGradePage, which has the same top-level members as a mapped
 * page.
 */
#include "services/grades.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>

#include "services/classes.h"
#include "services/text.h"
#include "services/values.h"

namespace kavel::services {

// The codes are also what specialGrade compares against, so changing one here changes both writing
// and recognition. The views point to string literals and stay valid. The final return covers a
// value outside the enumeration.
std::string_view gradeCode(SpecialGrade kind) {
  switch (kind) {
    case SpecialGrade::Absent:
      return "|1";
    case SpecialGrade::Exempted:
      return "|2";
    case SpecialGrade::NotGraded:
      return "|3";
    case SpecialGrade::NotReturned:
      return "|5";
  }
  return "";
}

// Display text, as opposed to the wire form of gradeCode: Absent is "Abs" here and "|1" there.
std::string_view specialGradeLabel(SpecialGrade kind) {
  switch (kind) {
    case SpecialGrade::Absent:
      return "Abs";
    case SpecialGrade::Exempted:
      return "Disp";
    case SpecialGrade::NotGraded:
      return "N.Not";
    case SpecialGrade::NotReturned:
      return "N.Rdu";
  }
  return "";
}

// Ignores case and surrounding blanks, and tries the server codes before the written forms: " |2 "
// gives Exempted and "ABS" gives Absent. An ordinary mark such as "12,5" gives nullopt.
std::optional<SpecialGrade> specialGrade(std::string_view value) {
  const std::string v = lowerCase(trim(value));
  for (auto kind : {SpecialGrade::Absent, SpecialGrade::Exempted, SpecialGrade::NotGraded,
                    SpecialGrade::NotReturned})
    if (v == gradeCode(kind)) return kind;
  if (v == "abs" || v == "absent") return SpecialGrade::Absent;
  if (v == "n.not" || v == "non noté") return SpecialGrade::NotGraded;
  if (v == "n.rdu" || v == "non rendu") return SpecialGrade::NotReturned;
  return std::nullopt;
}

std::optional<double> numericGrade(std::string_view value) {
  const std::string t = trim(value);
  // Anything starting with '|' is refused, even a code specialGrade does not know, such as "|9",
  // so the digit of a code is never read as a mark. Empty text and "-" count as no grade.
  if (t.empty() || t == "-" || t[0] == '|' || specialGrade(t)) return std::nullopt;
  return leadingDecimal(value);
}

// Special words become their code first; other text is trimmed and its first point turned into a
// comma. "nn" gives "|3" and "12.5" gives "12,5". There is no validation: an unknown word, or a
// code typed directly such as "|1", comes back as it is.
std::string encodeGradeEntry(std::string_view typed) {
  std::string t = trim(typed);
  const std::string l = lowerCase(t);
  if (l == "abs" || l == "absent") return std::string(gradeCode(SpecialGrade::Absent));
  if (l == "disp" || l == "dispensé") return std::string(gradeCode(SpecialGrade::Exempted));
  if (l == "nn" || l == "n.not" || l == "non noté")
    return std::string(gradeCode(SpecialGrade::NotGraded));
  if (l == "nr" || l == "n.rdu" || l == "non rendu")
    return std::string(gradeCode(SpecialGrade::NotReturned));
  if (auto point = t.find('.'); point != std::string::npos) t[point] = ',';
  return t;
}

// Gives a typed number two decimals and a comma: "12,5" is read as 12.5, printed as "12.50" and
// returned as "12,50". Text that is not a finite number is returned exactly as typed, blanks
// included, so the user's input is not lost.
std::string normalizeFormNumber(std::string_view typed) {
  std::string s(typed);
  if (auto comma = s.find(','); comma != std::string::npos) s[comma] = '.';
  // The whole text must be a number, because std::stod alone would read "12abc" as 12. The pattern
  // also keeps out "nan", "inf" and hexadecimal, which stod accepts. Being static, it is compiled
  // only once.
  static const std::regex number(R"(^\s*[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?\s*$)");
  if (!std::regex_match(s, number)) return std::string(typed);
  double v = 0;
  // The pattern does not limit the size: "1e999" matches but is out of range for a double, so the
  // typed text is returned.
  try {
    v = std::stod(s);
  } catch (const std::out_of_range&) {
    return std::string(typed);
  }
  if (!std::isfinite(v)) return std::string(typed);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string out = buf;
  if (auto point = out.find('.'); point != std::string::npos) out[point] = ',';
  return out;
}

PronoteRequest gradesRequest(const Json& classRef, const Period& period, const Json& serviceRef) {
  Json d = Json::object();
  d["ressource"] = classRef;
  d["periode"] = periodRef(period);
  d["service"] = serviceRef;
  return {"PageNotes", std::move(d), 23};
}

namespace {
// Unwrapped member as text, `fallback` when missing or not a text/number.
std::string unwrappedText(const Json& object, std::string_view key, std::string_view fallback) {
  const Json* m = member(object, key);
  if (m) {
    if (auto t = asText(unwrapped(*m))) return *t;
  }
  return std::string(fallback);
}
// A missing member gives a static null, so the reference is valid in either case and lookups can
// be chained, as for the label of the teacher. Otherwise it points into `object`, which must
// outlive it.
const Json& unwrappedMember(const Json& object, std::string_view key) {
  static const Json none;
  const Json* m = member(object, key);
  return m ? unwrapped(*m) : none;
}
// A day written dd/mm/yyyy (possibly typed), at midnight.
std::optional<CivilDateTime> dayOf(const Json& value) {
  // Cuts at the first space to drop a time of day: "02/09/2030 00:00:00" is parsed as
  // "02/09/2030". Without a space, find gives npos and substr keeps the whole text.
  auto t = asText(unwrapped(value));
  if (!t || t->empty()) return std::nullopt;
  return parseSlashDay(t->substr(0, t->find(' ')));
}
Json periodShort(const Json& p) {
  return Json{{"id", textOr(p, "N")}, {"name", textOr(p, "L")}, {"kind", intOr(p, "G", 2)}};
}
}  // namespace

Json emptyGradePage() {
  Json page = Json::object();
  page["service"] = Json{{"name", ""},
                         {"id", ""},
                         {"subject", Json{{"name", ""}, {"id", ""}, {"color", ""}}},
                         {"teacher", ""},
                         {"className", ""},
                         {"coefficient", "1"}};
  page["assignments"] = Json::array();
  page["students"] = Json::array();
  page["classes"] = Json::array();
  page["defaultScale"] = "20";
  page["roundingSettings"] = Json{{"student", "1"}, {"class", "1"}};
  return page;
}

// The entry dates have to be collected before the assignments are mapped, because each grade looks
// up its student there by id.
Json gradePageFromReply(const Json& data) {
  const Json& service = unwrappedMember(data, "service");
  const Json& matiere = unwrappedMember(service, "matiere");
  Json page = Json::object();
  page["service"] = Json{{"name", textOr(service, "L")},
                         {"id", textOr(service, "N")},
                         {"subject", Json{{"name", textOr(matiere, "L")},
                                          {"id", textOr(matiere, "N")},
                                          {"color", textOr(matiere, "couleur")}}},
                         {"teacher", textOr(unwrappedMember(service, "professeur"), "L")},
                         {"className", textOr(unwrappedMember(service, "classe"), "L")},
                         {"coefficient", unwrappedText(service, "coefficientGeneral", "1")}};

  // When each student joined the class.
  std::map<std::string, CivilDateTime> entryDates;
  const Json students = listOf(data, "listeEleves");
  for (const auto& s : students) {
    // Only the first start date counts. A student without a readable one gets no entry in the map
    // and is then never marked as outside the class.
    const Json dates = listOf(unwrappedMember(s, "classe"), "datesDebut");
    if (dates.empty()) continue;
    if (auto d = dayOf(dates[0])) entryDates[textOr(s, "N")] = *d;
  }

  Json assignments = Json::array();
  for (const auto& a : listOf(data, "listeDevoirs")) {
    Json out = Json::object();
    out["id"] = textOr(a, "N");
    out["date"] = unwrappedText(a, "date", "");
    out["name"] = textOr(a, "commentaire");
    out["scale"] = unwrappedText(a, "bareme", "20");
    out["coefficient"] = unwrappedText(a, "coefficient", "1");
    out["isLocked"] = boolOr(a, "verrouille");
    if (const Json* p = member(a, "datePublication")) out["publicationDate"] = unwrapped(*p);
    Json names = Json::array();
    // The same period can appear under several classes of an assignment. The set drops repeats
    // while the array keeps the order of first appearance; empty labels are skipped.
    std::set<std::string> seen;
    for (const auto& c : listOf(a, "listeClasses"))
      for (const auto& p : listOf(c, "listePeriodes")) {
        std::string label = textOr(p, "L");
        if (!label.empty() && seen.insert(label).second) names.push_back(label);
      }
    out["periodNames"] = names;
    const Json* dateMember = member(a, "date");
    auto assessmentDay = dateMember ? dayOf(*dateMember) : std::nullopt;
    Json grades = Json::array();
    for (const auto& g : listOf(a, "listeEleves")) {
      const std::string id = textOr(g, "N");
      auto joined = entryDates.find(id);
      // True only when both dates are known and the assessment is strictly earlier: for a student
      // who joined on the 10th, the 9th gives true and the 10th gives false. The grade is kept in
      // both cases; this is only a marker.
      bool notInClass =
          joined != entryDates.end() && assessmentDay && *assessmentDay < joined->second;
      grades.push_back(Json{{"studentId", id},
                            {"studentName", textOr(g, "L")},
                            {"value", unwrappedText(g, "Note", "")},
                            {"notInClass", notInClass}});
    }
    out["grades"] = grades;
    assignments.push_back(std::move(out));
  }
  page["assignments"] = std::move(assignments);

  Json studentList = Json::array();
  for (const auto& s : students) {
    Json out = Json::object();
    out["id"] = textOr(s, "N");
    out["name"] = textOr(s, "L");
    out["position"] = intOr(s, "P", 0);
    if (const Json* n = member(s, "projetsAccompagnement")) out["specialNeeds"] = *n;
    out["className"] = textOr(unwrappedMember(s, "classe"), "L");
    studentList.push_back(std::move(out));
  }
  page["students"] = std::move(studentList);

  Json classes = Json::array();
  for (const auto& c : listOf(data, "listeClasses")) {
    Json out = Json::object();
    out["id"] = textOr(c, "N");
    out["name"] = textOr(c, "L");
    out["kind"] = intOr(c, "G", 1);
    if (const Json* d = member(c, "periodeParDefaut"))
      out["defaultPeriod"] = periodShort(unwrapped(*d));
    Json periods = Json::array();
    for (const auto& p : listOf(c, "listePeriodes")) {
      Json pp = periodShort(p);
      pp["active"] = boolOr(p, "A");
      pp["closed"] = boolOr(p, "estEvaluationCloturee");
      periods.push_back(std::move(pp));
    }
    out["periods"] = std::move(periods);
    classes.push_back(std::move(out));
  }
  page["classes"] = std::move(classes);
  page["defaultScale"] = unwrappedText(data, "baremeParDefaut", "20");
  const Json servicePeriods = listOf(service, "listePeriodes");
  // Rounding comes from the first period of the service, whichever period was requested. Without
  // periods, the empty object makes both settings fall back to "1".
  const Json firstPeriod = servicePeriods.empty() ? Json::object() : servicePeriods[0];
  page["roundingSettings"] = Json{{"student", unwrappedText(firstPeriod, "arrondiEleve", "1")},
                                  {"class", unwrappedText(firstPeriod, "arrondiClasse", "1")}};
  return page;
}

Json teacherGrades(ServiceSession& session, const Json& classRef, const Period& period,
                   const Json& serviceRef) {
  Json page = gradePageFromReply(session.send(gradesRequest(classRef, period, serviceRef)).data);
  // Periods are compared by name, ignoring case, as the mapped assignments carry no period ids.
  const std::string wanted = lowerCase(period.name);
  Json kept = Json::array();
  for (auto& a : page["assignments"]) {
    // An assignment that names no period is kept, since nothing ties it to another one. Kept items
    // are moved out of the array, which is why the whole array is replaced after the loop.
    bool keep = a["periodNames"].empty();
    for (const auto& n : a["periodNames"])
      if (lowerCase(n.get<std::string>()) == wanted) keep = true;
    if (keep) kept.push_back(std::move(a));
  }
  page["assignments"] = std::move(kept);
  return page;
}

// The navigation request is sent for its effect on the server only; its failure does not stop the
// attempts.
Json teacherGradesDefault(ServiceSession& session, const Period& period) {
  try {
    session.send(navigationRequest(23));
  } catch (const std::exception&) {
  }
  const Json empty = Json::object();
  // The attempts run in order: empty resource and service, then the user's own resource, then no
  // "ressource" member at all. The first usable reply wins and the remaining ones are not sent.
  std::vector<Json> attempts;
  attempts.push_back(
      Json{{"ressource", empty}, {"periode", periodRef(period)}, {"service", empty}});
  attempts.push_back(Json{{"ressource", userResourceRef(session.facts())},
                          {"periode", periodRef(period)},
                          {"service", empty}});
  attempts.push_back(Json{{"periode", periodRef(period)}, {"service", empty}});
  for (auto& data : attempts) {
    try {
      auto reply = session.send({"PageNotes", std::move(data), 23});
      // A reply with two members or fewer is not taken as a grade page and the next attempt
      // follows. An exception from sending or mapping has the same effect.
      if (reply.data.is_object() && reply.data.size() > 2) {
        Json page = gradePageFromReply(reply.data);
        Json keys = Json::array();
        for (auto it = reply.data.begin(); it != reply.data.end(); ++it) keys.push_back(it.key());
        page["_rawKeys"] = std::move(keys);
        return page;
      }
    } catch (const std::exception&) {
      // The next data section may suit this server better.
    }
  }
  // No attempt succeeded, so the caller gets an empty page rather than an exception; an empty
  // "_rawKeys" tells it apart from a mapped page, which lists at least three keys.
  Json page = emptyGradePage();
  page["_rawKeys"] = Json::array();
  return page;
}

}  // namespace kavel::services
