/*
 * Fetches a teacher's classes, services and students, and finds entries and periods in the
 * results. Each fetch follows the same path: a ...Request function builds the call, the session
 * sends it, and a ...FromReply function reduces Pronote's N, L and G members to id, name and kind
 * or similar plain keys. The finders work on lists still in the N, G, L form, not on those reduced
 * lists. Nothing is kept here between calls.
 */
#include "services/classes.h"

#include <ctime>

#include "services/text.h"
#include "services/values.h"

namespace kavel::services {
namespace {
// First named member that is present, as a list.
Json firstListOf(const Json& data, std::initializer_list<std::string_view> keys) {
  // The first name present wins even if its list is empty; later names are not merged in.
  for (auto key : keys) {
    if (member(data, key)) return listOf(data, key);
  }
  return Json::array();
}

std::string labelInV(const Json& object, std::string_view key) {
  const Json* v = at(object, {key, "V"});
  return v ? textOr(*v, "L") : std::string();
}
// Separate from labelInV because that returns an empty string both for a missing label and for an
// empty one.
bool hasLabelInV(const Json& object, std::string_view key) {
  const Json* v = at(object, {key, "V"});
  return v && member(*v, "L");
}
}  // namespace

PronoteRequest navigationRequest(int tab, int previousTab) {
  return {"Navigation", Json{{"onglet", tab}, {"ongletPrec", previousTab}}, tab};
}

PronoteRequest classesBootstrapRequest() {
  // The four members are sent as explicit nulls: this call asks for the classes before any
  // resource or period has been chosen.
  Json d = Json::object();
  d["palier"] = nullptr;
  d["ressource"] = nullptr;
  d["periode"] = nullptr;
  d["service"] = nullptr;
  return {"listeClassesGroupes", std::move(d), 23};
}

PronoteRequest teacherClassesRequest(const Json& resource, const Period& period) {
  Json d = Json::object();
  d["ressource"] = resource;
  // The same resource goes out twice, alone and as the only element of the list.
  d["listeRessources"] = Json::array({resource});
  d["periode"] = periodRef(period);
  d["service"] = nullptr;
  d["palier"] = nullptr;
  return {"listeClassesGroupes", std::move(d), 23};
}

PronoteRequest teacherServicesRequest(const SessionFacts& facts, const Json& classRef,
                                      const Period& period) {
  Json d = Json::object();
  d["Professeur"] = userResourceRef(facts);
  d["Ressource"] = classRef;
  d["Periode"] = periodRef(period);
  d["Eleve"] = nullptr;
  d["Pilier"] = nullptr;
  return {"ListeServices", std::move(d), 23};
}

PronoteRequest classStudentsRequest(const Json& classRef, const Period& period) {
  Json d = Json::object();
  d["ressource"] = classRef;
  d["listeRessources"] = Json::array({classRef});
  d["periode"] = periodRef(period);
  d["service"] = nullptr;
  d["palier"] = nullptr;
  // Sent under tab 13, unlike the class and service lists, which use 23.
  return {"ListeEleves", std::move(d), 13};
}

Json classesFromReply(const Json& data) {
  Json out = Json::array();
  for (const auto& e :
       firstListOf(data, {"listeClassesGroupes", "listeClasses", "listeRessources"}))
    out.push_back(
        Json{{"id", textOr(e, "N")}, {"name", textOr(e, "L")}, {"kind", intOr(e, "G", 1)}});
  return out;
}

Json servicesFromReply(const Json& data) {
  Json out = Json::array();
  for (const auto& e : firstListOf(data, {"services", "listeServices", "ListeServices"})) {
    // The subject comes from the nested label in either spelling, then from the service's own
    // label. A nested label that is present but empty still wins.
    std::string subject = hasLabelInV(e, "matiere")   ? labelInV(e, "matiere")
                          : hasLabelInV(e, "Matiere") ? labelInV(e, "Matiere")
                                                      : textOr(e, "L");
    // Unlike the subject, the teacher has no further fallback and stays empty when neither
    // spelling is there.
    std::string teacher =
        hasLabelInV(e, "professeur") ? labelInV(e, "professeur") : labelInV(e, "Professeur");
    out.push_back(Json{{"id", textOr(e, "N")},
                       {"name", textOr(e, "L")},
                       {"subject", subject},
                       {"teacher", teacher}});
  }
  return out;
}

Json studentsFromReply(const Json& data) {
  Json out = Json::array();
  for (const auto& e : firstListOf(data, {"listeEleves", "ListeEleves"}))
    out.push_back(
        Json{{"id", textOr(e, "N")}, {"name", textOr(e, "L")}, {"kind", intOr(e, "G", 4)}});
  return out;
}

Json teacherClassesBootstrap(ServiceSession& session) {
  try {
    session.send(navigationRequest(23));
  } catch (const std::exception&) {
    // Moving to the page is a courtesy to the server; the list request decides.
  }
  // Outside the try block, so a failure of the list request reaches the caller.
  return classesFromReply(session.send(classesBootstrapRequest()).data);
}

Json teacherClasses(ServiceSession& session, const Json& resource, const Period& period) {
  return classesFromReply(session.send(teacherClassesRequest(resource, period)).data);
}

Json teacherServices(ServiceSession& session, const Json& classRef, const Period& period) {
  return servicesFromReply(
      session.send(teacherServicesRequest(session.facts(), classRef, period)).data);
}

Json classStudents(ServiceSession& session, const Json& classRef, const Period& period) {
  return studentsFromReply(session.send(classStudentsRequest(classRef, period)).data);
}

// Tries four passes over the whole list, from strict to loose, and returns the first hit of the
// earliest pass. With labels "3A euro" and "3A", the name "3A" gives index 1, since equality is
// tried on every label before containment. Case is ignored throughout.
std::optional<size_t> findEntityByName(const Json& list, const std::string& name) {
  if (!list.is_array()) return std::nullopt;
  const std::string wanted = lowerCase(name);
  std::vector<std::string> labels;
  // One label per entry, in list order, so an index into labels is also valid in the list.
  for (const auto& e : list) labels.push_back(lowerCase(textOr(e, "L")));
  auto scan = [&](auto&& matches) -> std::optional<size_t> {
    for (size_t i = 0; i < labels.size(); ++i)
      if (matches(labels[i])) return i;
    return std::nullopt;
  };
  if (auto i = scan([&](const std::string& l) { return l == wanted; })) return i;
  if (auto i = scan([&](const std::string& l) { return l.find(wanted) != std::string::npos; }))
    return i;
  if (auto i = scan([&](const std::string& l) { return wanted.find(l) != std::string::npos; }))
    return i;
  // Last resort for spacing differences: "3A" finds "3 A", which none of the earlier passes can
  // match.
  const std::string compact = withoutSpaces(wanted);
  return scan([&](const std::string& l) { return withoutSpaces(l) == compact; });
}

std::optional<size_t> findClassById(const Json& list, const std::string& id) {
  if (!list.is_array()) return std::nullopt;
  // The member check keeps an empty id from matching an entry that has no "N" at all.
  for (size_t i = 0; i < list.size(); ++i)
    if (member(list[i], "N") && textOr(list[i], "N") == id) return i;
  return std::nullopt;
}

// Gives a value whenever there is at least one period. A name that matches nothing is no error:
// the choice then falls to the dates.
std::optional<Period> resolvePeriod(const std::vector<Period>& periods,
                                    const std::optional<std::string>& name, CivilDateTime now) {
  if (periods.empty()) return std::nullopt;
  if (name) {
    const std::string wanted = lowerCase(*name);
    for (const auto& p : periods)
      if (lowerCase(p.name) == wanted) return p;
  }
  // Both bounds are included; if periods overlap, the first in the list wins.
  for (const auto& p : periods)
    if (p.startDate <= now && now <= p.endDate) return p;
  // Between two periods, the one that has just ended is used. The loop keeps the last ended entry
  // in list order without comparing end dates, so it relies on the list being chronological.
  const Period* lastEnded = nullptr;
  for (const auto& p : periods)
    if (p.endDate < now) lastEnded = &p;
  if (lastEnded) return *lastEnded;
  // Reached only when no period has started yet, as before the first day of the year.
  return periods.front();
}

// Builds the N, G, L form that findEntityByName and findClassById search.
Json entityRef(const std::string& id, long long kind, const std::string& name) {
  Json ref = Json::object();
  ref["N"] = id;
  ref["G"] = kind;
  ref["L"] = name;
  return ref;
}

namespace {
// Reads the civil time as local time of this machine and writes the same instant in UTC. On a
// machine set to Paris time, 1 September 2025 at 00:00 becomes "2025-08-31T22:00:00.000Z", so the
// date itself can change.
std::string isoUtc(CivilDateTime t) {
  using namespace std::chrono;
  auto day = floor<days>(t);
  year_month_day ymd{day};
  long long secs = (t - day).count();
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so March 2026 is stored as 126 and 2.
  tm.tm_year = int(ymd.year()) - 1900;
  tm.tm_mon = int(unsigned(ymd.month())) - 1;
  tm.tm_mday = int(unsigned(ymd.day()));
  // Splits the seconds since midnight: 30600 gives hour 8 and minute 30.
  tm.tm_hour = int(secs / 3600);
  tm.tm_min = int((secs / 60) % 60);
  tm.tm_sec = int(secs % 60);
  // A negative value lets mktime work out whether summer time applies on that date; a fixed 0
  // would shift summer dates by an hour.
  tm.tm_isdst = -1;
  std::time_t instant = std::mktime(&tm);
  std::tm utc{};
  gmtime_r(&instant, &utc);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
  return buf;
}
}  // namespace

// Keeps the order of the periods and drops their id and kind.
Json periodSummaries(const std::vector<Period>& periods) {
  Json out = Json::array();
  for (const auto& p : periods)
    out.push_back(
        Json{{"name", p.name}, {"start", isoUtc(p.startDate)}, {"end", isoUtc(p.endDate)}});
  return out;
}

}  // namespace kavel::services
