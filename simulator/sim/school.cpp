/*
 * Builds the simulated school from JSON and answers questions about its accounts, calendar and
 * user settings. The constructor loads the accounts and derives the school year from today's date;
 * the other methods only read that state. The calendar and the settings are built anew as JSON on
 * each call, with dates computed from the start of the school year. The trimester identifiers and
 * limits appear in both answers and have to agree.
 */
#include "sim/school.h"

#include <cstdio>

#include "common/error.h"
#include "sim/typed_values.h"

namespace kavel::sim {
namespace {

using namespace std::chrono;

// The included file supplies the initializer itself, so it has to expand to a constant string
// expression; the semicolon after it ends the declaration.
constexpr const char* kBuiltInSchool =
#include "sim_school.inc"
    ;

std::string lower(std::string_view s) {
  std::string out(s);
  // Only ASCII letters change; the bytes of accented UTF-8 letters pass through, so É and é stay
  // different.
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

Json dateValue(sys_days day) { return typed(7, pronoteDate(day)); }

sys_days ymd(int y, unsigned m, unsigned d) { return sys_days{year{y} / month{m} / day{d}}; }

// In the calendar below, kind is 1 for the whole year, 2 for a trimester and 3 for a semester.
Json period(const std::string& id, int kind, const std::string& name, sys_days from, sys_days to) {
  Json p = Json::object();
  p["N"] = id;
  p["G"] = kind;
  p["L"] = name;
  p["dateDebut"] = dateValue(from);
  p["dateFin"] = dateValue(to);
  return p;
}

}  // namespace

std::string pronoteDate(sys_days day) {
  year_month_day d{day};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", unsigned(d.day()), unsigned(d.month()),
                int(d.year()));
  return buf;
}

std::string pronoteDateTime(sys_days day, int hour, int minute, int second) {
  char buf[16];
  std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", hour, minute, second);
  return pronoteDate(day) + buf;
}

School::School(std::string demoPassword, std::string schoolJson, std::optional<sys_days> today) {
  // Members read with at() are required and throw when absent, while those read with value() fall
  // back to the default given.
  Json data = Json::parse(schoolJson.empty() ? std::string(kBuiltInSchool) : schoolJson);
  name_ = data.at("name").get<std::string>();
  id_ = data.at("id").get<std::string>();
  for (const auto& a : data.at("accounts")) {
    Account acc;
    acc.username = a.at("username").get<std::string>();
    // Only the presence of the member counts, not its value.
    if (a.contains("passwordFromConfig")) {
      acc.password = demoPassword;
    } else {
      acc.password = a.at("password").get<std::string>();
    }
    acc.resourceId = a.at("resource").at("N").get<std::string>();
    acc.resourceName = a.at("resource").at("L").get<std::string>();
    acc.modeCompLog = a.value("modeCompLog", 1);
    acc.modeCompMdp = a.value("modeCompMdp", 0);
    acc.acces = a.value("acces", 0);
    acc.readDiscussions = a.value("readDiscussions", std::vector<std::string>{});
    if (a.contains("accesMessage")) acc.accesMessage = a.at("accesMessage");
    if (a.contains("security")) {
      const auto& s = a.at("security");
      acc.securityActions = s.at("actions").get<std::vector<int>>();
      acc.pin = s.value("pin", "");
      // With a security section, a missing tokenFrom counts as "save"; without the section the
      // flag stays false.
      acc.tokenWithSave = s.value("tokenFrom", "save") == "save";
    }
    // An account without a usable password (e.g. demoPassword not configured) cannot log in.
    if (acc.password.empty()) continue;
    accounts_.push_back(std::move(acc));
  }
  for (const auto& e : data.value("entAccounts", Json::array())) {
    entAccounts_.push_back({e.at("login").get<std::string>(), e.at("password").get<std::string>(),
                            e.at("pronoteUser").get<std::string>()});
  }

  // The system clock counts in UTC, so without a given date the day changes at midnight UTC, not
  // local time.
  today_ = today ? *today : floor<days>(system_clock::now());
  year_month_day t{today_};
  // From August on, the school year is the one about to start: 15 March 2026 gives 2025, 1 August
  // 2026 gives 2026. In August today_ therefore lies before yearStart_.
  int startYear = int(t.year()) - (unsigned(t.month()) < 8 ? 1 : 0);
  yearStart_ = ymd(startYear, 9, 1);
  // Monday of the week that holds 1 September.
  weekday wd{yearStart_};
  // c_encoding counts Sunday as 0, so adding 6 modulo 7 gives the days since Monday. Tuesday 1
  // September 2026 gives (2 + 6) % 7 = 1, hence 31 August; a Sunday goes back six days.
  firstMonday_ = yearStart_ - days{(wd.c_encoding() + 6) % 7};
  yearEnd_ = ymd(startYear + 1, 7, 4);
}

// The exact pass runs over all accounts first, so names that differ only in case can each be
// reached. Otherwise the first match in load order wins. The pointer refers into accounts_ and is
// valid only while the School lives; null means no match.
const Account* School::findAccount(std::string_view username) const {
  for (const auto& a : accounts_)
    if (a.username == username) return &a;
  std::string l = lower(username);
  for (const auto& a : accounts_)
    if (lower(a.username) == l) return &a;
  return nullptr;
}

const EntAccount* School::findEntAccount(std::string_view login) const {
  for (const auto& e : entAccounts_)
    if (e.login == login) return &e;
  return nullptr;
}

Json School::general(const pronote::Version& version, bool withPeriods) const {
  const int y = int(year_month_day{yearStart_}.year());
  Json g = Json::object();
  g["versionPN"] = version.toString();
  g["NomEtablissement"] = name_;
  // Next working day: today on weekdays, else the coming Monday.
  sys_days next = today_;
  while (weekday{next} == Saturday || weekday{next} == Sunday) next += days{1};
  // Holidays are not considered, so a weekday inside one is returned as it is.
  g["JourOuvre"] = dateValue(next);
  g["PremierLundi"] = dateValue(firstMonday_);
  g["PremiereDate"] = dateValue(yearStart_);
  g["DerniereDate"] = dateValue(yearEnd_);

  // Twenty half-hour slots from 08:00 to 18:00.
  Json endings = Json::array();
  for (int i = 0; i < 20; ++i) {
    // Labels give the end of each slot: i = 0 gives 510 minutes, "08h30", and i = 19 gives 1080,
    // "18h00".
    int minutes = 8 * 60 + (i + 1) * 30;
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02dh%02d", minutes / 60, minutes % 60);
    Json e = Json::object();
    e["G"] = i;
    e["L"] = buf;
    endings.push_back(e);
  }
  g["ListeHeuresFin"] = typed(24, endings);
  // Must equal the number of slots in the loop above.
  g["PlacesParJour"] = 20;

  Json periods = Json::array();
  if (withPeriods) {
    // The trimesters follow each other without gap or overlap, and so do the semesters.
    // userParameters repeats the trimester identifiers and the limits 1 December and 9 March, so a
    // change here must be made there too.
    periods.push_back(period("1#TRI1", 2, "Trimestre 1", yearStart_, ymd(y, 11, 30)));
    periods.push_back(period("1#TRI2", 2, "Trimestre 2", ymd(y, 12, 1), ymd(y + 1, 3, 8)));
    periods.push_back(period("1#TRI3", 2, "Trimestre 3", ymd(y + 1, 3, 9), yearEnd_));
    periods.push_back(period("1#SEM1", 3, "Semestre 1", yearStart_, ymd(y + 1, 1, 31)));
    periods.push_back(period("1#SEM2", 3, "Semestre 2", ymd(y + 1, 2, 1), yearEnd_));
    periods.push_back(period("1#ANNEE", 1, "Année complète", yearStart_, yearEnd_));
  }
  g["ListePeriodes"] = periods;

  Json holidays = Json::array();
  auto holiday = [&](const char* id, const char* label, sys_days from, sys_days to) {
    Json h = Json::object();
    h["N"] = id;
    h["L"] = label;
    h["dateDebut"] = dateValue(from);
    h["dateFin"] = dateValue(to);
    holidays.push_back(h);
  };
  // Day and month are fixed; y is used up to December and y + 1 from January, so the Christmas
  // holiday spans both.
  holiday("2#TOUSS", "Vacances de la Toussaint", ymd(y, 10, 18), ymd(y, 11, 2));
  holiday("2#NOEL", "Vacances de Noël", ymd(y, 12, 20), ymd(y + 1, 1, 4));
  holiday("2#HIVER", "Vacances d'hiver", ymd(y + 1, 2, 14), ymd(y + 1, 3, 1));
  holiday("2#PRINT", "Vacances de printemps", ymd(y + 1, 4, 11), ymd(y + 1, 4, 26));
  holiday("2#ASCEN", "Pont de l'Ascension", ymd(y + 1, 5, 14), ymd(y + 1, 5, 17));
  g["listeJoursFeries"] = typed(24, holidays);

  // Weeks A and B alternate over the 44 weeks of the year; entry 0 is unused, as Pronote does.
  std::vector<int> weeksA, weeksB;
  // Odd weeks go to A (1, 3, up to 43) and even ones to B (2, 4, up to 44).
  for (int w = 1; w <= 44; ++w) (w % 2 ? weeksA : weeksB).push_back(w);
  Json domains = Json::array();
  domains.push_back(typed(26, "[]"));
  domains.push_back(typed(26, rangeList(weeksA)));
  domains.push_back(typed(26, rangeList(weeksB)));
  g["DomainesFrequences"] = domains;
  // Labels match DomainesFrequences by index, which is why entry 0 is kept here as an empty label.
  g["LibellesFrequences"] = Json::array({"", "Semaine A", "Semaine B"});
  return g;
}

Json School::userParameters(const Account& account) const {
  auto periodRef = [](const char* id, const char* label) {
    Json p = Json::object();
    p["N"] = id;
    p["L"] = label;
    return p;
  };
  // The trimester holding today is the default period of the period-bound tabs.
  const int y = int(year_month_day{yearStart_}.year());
  const char* defaultId = "1#TRI1";
  const char* defaultLabel = "Trimestre 1";
  // The later limit is tested first, because a day in March is also past 1 December. With y =
  // 2025, 10 January 2026 fails this test, passes the next and gets trimester 2; days before 1
  // December keep trimester 1.
  if (today_ >= ymd(y + 1, 3, 9)) {
    defaultId = "1#TRI3";
    defaultLabel = "Trimestre 3";
  } else if (today_ >= ymd(y, 12, 1)) {
    defaultId = "1#TRI2";
    defaultLabel = "Trimestre 2";
  }
  Json tabs = Json::array();
  // These four numbers also occur in the listeOnglets tree built below.
  for (int tab : {13, 23, 198, 12}) {
    Json t = Json::object();
    t["G"] = tab;
    t["listePeriodes"] = typed(
        24, Json::array({periodRef("1#TRI1", "Trimestre 1"), periodRef("1#TRI2", "Trimestre 2"),
                         periodRef("1#TRI3", "Trimestre 3")}));
    t["periodeParDefaut"] = typed(24, periodRef(defaultId, defaultLabel));
    tabs.push_back(t);
  }

  Json ressource = Json::object();
  ressource["N"] = account.resourceId;
  ressource["G"] = 3;
  ressource["L"] = account.resourceName;
  Json etab = Json::object();
  etab["N"] = id_;
  etab["L"] = name_;
  ressource["Etablissement"] = typed(24, etab);
  ressource["avecPhoto"] = false;
  ressource["listeOngletsPourPeriodes"] = typed(24, tabs);
  ressource["estDirecteur"] = false;

  Json autorisations = Json::object();
  autorisations["AvecDiscussion"] = true;
  autorisations["AvecDiscussionPersonnels"] = true;
  autorisations["AvecDiscussionParents"] = true;
  autorisations["AvecDiscussionEleves"] = false;
  autorisations["AvecDiscussionProfesseurs"] = true;
  autorisations["AvecDiscussionAvancee"] = true;
  autorisations["tailleMaxRenduTafEleve"] = 4194304;

  // A tab without children gets no Onglet member at all, rather than an empty list: tab(16) gives
  // {"G":16}, while tab(19, ...) below nests 28 under its Onglet.
  auto tab = [](int g, Json children = nullptr) {
    Json t = Json::object();
    t["G"] = g;
    if (!children.is_null()) t["Onglet"] = std::move(children);
    return t;
  };
  Json onglets = Json::array();
  onglets.push_back(tab(16));
  onglets.push_back(tab(19, Json::array({tab(28)})));
  onglets.push_back(tab(113));
  onglets.push_back(tab(105));
  onglets.push_back(tab(13, Json::array({tab(23), tab(198), tab(201)})));
  onglets.push_back(tab(12));
  onglets.push_back(tab(131));
  onglets.push_back(tab(49));

  // Only the identifier and name in ressource come from the account; the rights and tabs are the
  // same for every teacher.
  Json data = Json::object();
  data["ressource"] = ressource;
  data["autorisations"] = autorisations;
  data["listeOnglets"] = onglets;
  return data;
}

}  // namespace kavel::sim
