/*
 * Requests a report card and its PDF, and maps Pronote's reply to the record handed to callers.
 * gradebook navigates to the tab, reads the page, then asks for the PDF and adds its address to
 * the record. The order matters: reportCardFromReply throws on an unusable page, so no PDF is
 * requested in that case. Both requests describe the period through periodAsReportPeriod.
 */
#include "services/report_card.h"

#include <cmath>
#include <limits>
#include <regex>
#include <stdexcept>

#include "common/diagnostics.h"
#include "pronote/errors.h"
#include "services/classes.h"
#include "services/text.h"
#include "services/values.h"

namespace kavel::services {
namespace {
// Works on a copy, so the caller's period keeps its kind; the reference sent has kind 2 whatever
// the original was.
Json periodAsReportPeriod(const Period& period) {
  Period p = period;
  p.kind = 2;
  return periodRef(p);
}

// parseFloat of the text with its first comma read as a point; null (not a number) otherwise.
Json decimalOrNull(const Json* value) {
  // A missing value gives null here, unlike integerOrNull, which gives 0. "12,5" becomes 12.5.
  if (!value) return nullptr;
  auto text = asText(unwrapped(*value));
  if (!text) return nullptr;
  auto number = leadingDecimal(*text);
  return number ? Json(*number) : Json(nullptr);
}

// parseInt: leading integer, 0 when missing, null (not a number) when unreadable.
Json integerOrNull(const Json* value) {
  if (!value) return 0;
  const Json& v = unwrapped(*value);
  if (v.is_null()) return 0;
  if (v.is_number_integer()) return v;
  if (v.is_number()) {
    // Truncates toward zero: 2.7 gives 2 and -2.7 gives -2.
    const double d = std::trunc(v.get<double>());
    // Keeps the cast below within the range of long long. The negated form also catches NaN, for
    // which both comparisons are false.
    if (!(d > -9.2e18 && d < 9.2e18)) return nullptr;
    return static_cast<long long>(d);
  }
  auto text = asText(v);
  if (!text) return nullptr;
  // Only the leading digits count, so "3,5" gives 3 and "abc" gives null. Being static, the
  // pattern is compiled once.
  static const std::regex leading(R"(^\s*([+-]?\d+))");
  std::smatch m;
  if (!std::regex_search(*text, m, leading)) return nullptr;
  try {
    return std::stoll(m[1].str());
  } catch (const std::out_of_range&) {
    // Reached when the digits do not fit in a long long; such a number is treated as unreadable.
    return nullptr;
  }
}

Json subjectRecord(const Json& v) {
  return Json{{"id", textOr(v, "N")},
              {"name", textOr(v, "L")},
              {"inGroups", boolOr(v, "estServiceGroupe")}};
}

Json teachersOf(const Json& list) {
  Json out = Json::array();
  for (const auto& t : list) out.push_back(Json{{"name", textOr(t, "L")}, {"id", textOr(t, "N")}});
  return out;
}
}  // namespace

PronoteRequest reportCardRequest(const Period& period, const Json* studentRef,
                                 const Json* classRef) {
  Json d = Json::object();
  // Both references are sent in every request; one that was not given becomes an empty object
  // rather than being left out.
  d["classe"] = classRef ? *classRef : Json::object();
  d["eleve"] = studentRef ? *studentRef : Json::object();
  d["periode"] = periodAsReportPeriod(period);
  return {"PageBulletins", std::move(d), kTabGradebookPage};
}

PronoteRequest reportCardPdfRequest(const Period& period) {
  Json options = Json::object();
  options["adapterHauteurService"] = false;
  options["desEleves"] = false;
  options["gererRectoVerso"] = false;
  options["hauteurServiceMax"] = 15;
  options["hauteurServiceMin"] = 10;
  options["piedMonobloc"] = true;
  options["portrait"] = true;
  options["taillePolice"] = 6.5;
  options["taillePoliceMin"] = 5;
  options["taillePolicePied"] = 6.5;
  options["taillePolicePiedMin"] = 5;
  Json d = Json::object();
  d["avecCodeCompetences"] = false;
  d["genreGenerationPDF"] = 2;
  d["options"] = std::move(options);
  d["periode"] = periodAsReportPeriod(period);
  return {"GenerationPDF", std::move(d), kTabGradebookPage};
}

Json reportCardFromReply(const Json& data) {
  // Checked before anything is read, so a refused or empty page raises an error instead of
  // producing a record with empty lists.
  if (!data.is_object() || data.empty() || data.contains("message"))
    throw pronote::errors::pageUnavailable();
  Json record = Json::object();
  Json overall = Json::array();
  // When this path is missing the list stays an empty array, so the member is present either way.
  if (const Json* holder = at(data, {"ObjetListeAppreciations", "V"})) {
    for (const auto& a : listOfV(*holder, "ListeAppreciations"))
      overall.push_back(Json{{"name", textOr(a, "Intitule")}, {"value", textOr(a, "L")}});
  }
  record["overallAssessments"] = std::move(overall);
  if (const Json* g = member(data, "graphe")) {
    if (g->is_string()) {
      std::string graph = g->get<std::string>();
      // Removes the first backslash followed by the letter n, two characters of text and not a
      // line break; later pairs stay.
      if (auto pos = graph.find("\\n"); pos != std::string::npos) graph.erase(pos, 2);
      record["graph"] = graph;
    } else {
      record["graph"] = *g;
    }
  }
  Json subjects = Json::array();
  for (const auto& s : listOfV(data, "ListeServices")) {
    Json out = Json::object();
    const Json* matiere = at(s, {"Matiere", "V"});
    // A service without a subject still gets a subject record, built from an empty object, so
    // readers can count on the member.
    out["subject"] = subjectRecord(matiere ? *matiere : Json::object());
    if (const Json* group = at(s, {"SurMatiere", "V"})) out["subjectGroup"] = *group;
    out["coef"] = integerOrNull(member(s, "Coefficient"));
    out["averages"] = Json{{"student", decimalOrNull(member(s, "MoyenneEleve"))},
                           {"classOverall", decimalOrNull(member(s, "MoyenneClasse"))},
                           {"max", decimalOrNull(member(s, "MoyenneSup"))},
                           {"min", decimalOrNull(member(s, "MoyenneInf"))}};
    Json assessments = Json::array();
    for (const auto& a : listOfV(s, "ListeAppreciations")) assessments.push_back(textOr(a, "L"));
    out["assessments"] = std::move(assessments);
    Json teachers = Json::array();
    // When the service has elements, its teachers are gathered from them in order and its own list
    // is not read. A teacher present in two elements appears twice.
    if (member(s, "ListeElements")) {
      for (const auto& element : listOfV(s, "ListeElements"))
        for (const auto& t : teachersOf(listOfV(element, "ListeProfesseurs")))
          teachers.push_back(t);
    } else {
      teachers = teachersOf(listOfV(s, "ListeProfesseurs"));
    }
    out["teachers"] = std::move(teachers);
    subjects.push_back(std::move(out));
  }
  record["subjects"] = std::move(subjects);
  return record;
}

std::string reportCardPdfUrl(const std::string& serverUrl, const Json& data) {
  const Json* url = at(data, {"url", "V"});
  std::string path = url ? asText(*url).value_or("") : "";
  // Joins with its own slash, so serverUrl is expected to come without a trailing one.
  return serverUrl + "/" + escapeUrl(path);
}

Json gradebook(ServiceSession& session, const Period& period, const Json* studentRef,
               const Json* classRef) {
  try {
    // A navigation failure is only logged; the page request follows anyway and its result decides.
    session.send(navigationRequest(kTabGradebookPage));
    diag("[Gradebook] Navigation to onglet 13 OK");
  } catch (const std::exception& e) {
    diag(std::string("[Gradebook] Navigation to onglet 13 failed: ") + e.what());
  }
  auto reply = session.send(reportCardRequest(period, studentRef, classRef));
  Json record = reportCardFromReply(reply.data);
  // An error from the PDF request leaves gradebook as well, so callers get no record without its
  // `url`.
  record["url"] = gradebookPDF(session, period);
  return record;
}

// The request carries the period alone, without the student or class given to gradebook.
std::string gradebookPDF(ServiceSession& session, const Period& period) {
  auto reply = session.send(reportCardPdfRequest(period));
  return reportCardPdfUrl(session.facts().serverUrl, reply.data);
}

}  // namespace kavel::services
