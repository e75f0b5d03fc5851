#include "sim/teacher_functions.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "sim/roster.h"
#include "sim/typed_values.h"

namespace kavel::sim {
namespace {
using namespace std::chrono;

std::string dayText(sys_days d) {
  year_month_day ymd{d};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", unsigned(ymd.day()), unsigned(ymd.month()),
                int(ymd.year()));
  return buf;
}
std::string dateTimeText(sys_days d, int minutesOfDay) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s %02d:%02d:00", dayText(d).c_str(), minutesOfDay / 60,
                minutesOfDay % 60);
  return buf;
}
// Start of a block of the day (20 half-hour blocks from 08:00).
int blockStart(int block) { return 8 * 60 + 30 * block; }

struct Lesson {
  std::string key;  // id within the week
  int day, block, length;
  std::string subjectId, subject, classId, className, room;
  bool canceled = false, withEnd = true, outing = false, detention = false, withDiary = false;
  int kind = 1;
};
// The week pattern of every teacher of the school.
const std::vector<Lesson>& weekPattern() {
  static const std::vector<Lesson> w = {
      {"L1", 0, 0, 2, "1#MATH", "MATHEMATIQUES", kClass4B, "4B", "S101", false, true, false, false,
       true},
      {"L2", 0, 2, 2, "1#MATH", "MATHEMATIQUES", kClass4B1, "4B1", "S101", true},
      {"L3", 0, 2, 2, "1#PHYS", "PHYSIQUE-CHIMIE", kClass4B1, "4B1", "Labo 2"},
      {"L4", 1, 6, 2, "1#MATH", "MATHEMATIQUES", kClass3A, "3A", "S102", false, false},
      {"L5", 1, 10, 2, "1#MATH", "MATHEMATIQUES", kClass4B, "4B", "S101", true},
      {"O1", 2, 0, 8, "", "Visite du musée", kClass4B, "4B", "", false, true, true},
      {"R1", 3, 16, 2, "", "Retenue", "", "", "Permanence", false, true, false, true},
      {"L6", 4, 2, 2, "1#LAT", "LATIN", kGroupLatin, "4B Latin", "S103", true},
      {"L7", 4, 2, 2, "1#LAT", "LATIN", kGroupLatin, "4B Latin", "S104", true},
      {"L8", 5, 0, 4, "1#MATH", "MATHEMATIQUES", kClass4B, "4B", "S101", false, true, false, false,
       true},
  };
  return w;
}

std::string lessonId(int week, const Lesson& l) { return "5#W" + std::to_string(week) + l.key; }

// Writes kept across sessions.
struct TeacherState {
  std::mutex mutex;
  std::map<std::string, Json> diary;     // lesson id -> listeCahiersDeTexte element
  std::map<std::string, Json> absences;  // lesson id + student id -> list of recorded events
  long long nextId = 1;
};

sys_days mondayOf(const School& school, int week) {
  return school.firstMonday() + days{7 * (week - 1)};
}

Json contents(const Lesson& l, const std::string& teacher) {
  Json c = Json::array();
  if (l.detention) {
    c.push_back(Json{{"L", "Retenue du jeudi"}, {"estHoraire", true}});
    c.push_back(Json{{"G", 3}, {"L", teacher}});
    c.push_back(Json{{"G", 17}, {"L", l.room}});
    return typed(24, c);
  }
  if (!l.subjectId.empty()) c.push_back(Json{{"G", 16}, {"N", l.subjectId}, {"L", l.subject}});
  c.push_back(Json{{"G", 3}, {"L", teacher}});
  if (!l.classId.empty())
    c.push_back(
        Json{{"G", l.classId == kGroupLatin ? 2 : 1}, {"N", l.classId}, {"L", l.className}});
  if (!l.room.empty()) c.push_back(Json{{"G", 17}, {"L", l.room}});
  return typed(24, c);
}

Json timetable(CallContext& ctx, TeacherState& state) {
  const Json& d = ctx.data();
  int week = d.value("numeroSemaine", d.value("NumeroSemaine", 1));
  const sys_days monday = mondayOf(ctx.state.school(), week);
  const std::string teacher = ctx.session.account ? ctx.session.account->resourceName : "";
  Json courses = Json::array();
  for (const auto& l : weekPattern()) {
    const sys_days day = monday + days{l.day};
    Json e = Json::object();
    e["N"] = lessonId(week, l);
    e["G"] = l.kind;
    e["P"] = 0;
    e["place"] = l.day * 20 + l.block;
    e["duree"] = l.length;
    e["DateDuCours"] = typed(7, dateTimeText(day, blockStart(l.block)));
    if (l.withEnd)
      e["DateDuCoursFin"] = typed(7, dateTimeText(day, blockStart(l.block + l.length) - 5));
    e["CouleurFond"] = l.subjectId == "1#MATH" ? "#3498DB" : "#E67E22";
    if (l.outing) {
      e["estSortiePedagogique"] = true;
      e["motif"] = l.subject;
      e["accompagnateurs"] = Json::array({teacher});
      e["strGenreRess"] = "Classe";
      e["strRess"] = l.className;
    }
    if (l.detention) e["estRetenue"] = true;
    if (l.canceled) {
      e["estAnnule"] = true;
      e["Statut"] = "Cours annulé";
    }
    if (l.withDiary) {
      std::lock_guard lock(state.mutex);
      e["AvecCdT"] = true;
      e["cahierDeTextes"] = typed(24, Json{{"N", "6#" + lessonId(week, l)}, {"estDevoir", false}});
    }
    e["ListeContenus"] = contents(l, teacher);
    courses.push_back(std::move(e));
  }
  return Json{{"ListeCours", courses}, {"avecCoursAnnule", true}};
}

// ---- diary ----
Json diarySheet(CallContext& ctx, TeacherState& state) {
  const std::string lesson = classOf(ctx.data().value("cours", Json()));
  Json sheet = Json{{"DateCoursDeb", typed(7, "")},
                    {"listeClasses", list(Json::array({entity(kClass4B, "4B", 1)}))},
                    {"servicesDevoir",
                     list(Json::array({Json{
                         {"N", "7#S4BMATH"}, {"L", "MATHEMATIQUES"}, {"preferentiel", true}}}))}};
  std::lock_guard lock(state.mutex);
  if (auto it = state.diary.find(lesson); it != state.diary.end())
    sheet["listeCahiersDeTexte"] = list(Json::array({it->second}));
  return sheet;
}

Json diarySave(CallContext& ctx, TeacherState& state) {
  const Json& d = ctx.data();
  const std::string lesson = classOf(d.value("cours", Json()));
  std::lock_guard lock(state.mutex);
  Json report = Json::object();
  for (const auto& change : d.value("ListeCahierDeTextes", Json::array())) {
    Json& entry = state.diary[lesson];
    if (entry.is_null() || change.value("E", 0) == 1) {
      entry = Json{{"N", "6#" + lesson},
                   {"cours", typed(24, Json{{"N", lesson}})},
                   {"Matiere", typed(24, Json{{"N", "1#MATH"}, {"L", "MATHEMATIQUES"}})},
                   {"verrouille", false}};
    }
    entry["noteProchaineSeance"] = change.value("noteProchaineSeance", "");
    entry["commentairePrive"] = change.value("commentairePrive", "");
    Json contentsOut = Json::array();
    for (const auto& c : change.value("Contenus", Json::array())) {
      std::string id =
          c["N"].is_string() ? c["N"].get<std::string>() : "9#C" + std::to_string(state.nextId++);
      Json docs = Json::array();
      for (const auto& doc : c.value("ListeDocumentsJoints", Json::array()))
        if (doc.value("E", 0) != 3)
          docs.push_back(Json{{"N", doc.value("N", Json(""))},
                              {"L", doc.value("L", Json(""))},
                              {"G", doc.value("G", Json(1))}});
      contentsOut.push_back(
          Json{{"N", id},
               {"descriptif", c.value("Descriptif", Json(""))},
               {"categorie",
                typed(24, Json{{"N", c.value("Categorie", Json::object()).value("N", Json("0"))},
                               {"G", c.value("Categorie", Json::object()).value("G", Json(0))}})},
               {"parcoursEducatif", c.value("parcoursEducatif", Json(-1))},
               {"ListePieceJointe", list(docs)}});
      report["contenu"] = typed(24, Json{{"N", id}});
    }
    entry["listeContenus"] = list(contentsOut);
    Json homework =
        entry.contains("ListeTravailAFaire") ? entry["ListeTravailAFaire"]["V"] : Json::array();
    for (const auto& h : change.value("ListeTravauxAFaire", Json::array())) {
      if (h.value("E", 0) == 3) {
        for (size_t i = 0; i < homework.size(); ++i)
          if (homework[i]["N"] == h["N"]) homework.erase(i--);
        continue;
      }
      std::string id = "9#T" + std::to_string(state.nextId++);
      std::string due = h.value("Date", Json::object()).value("V", "");
      due = due.substr(0, due.find(' '));
      homework.push_back(Json{{"N", id},
                              {"descriptif", h.value("Descriptif", Json(""))},
                              {"PourLe", typed(7, due)},
                              {"niveauDifficulte", h.value("niveauDifficulte", Json(0))},
                              {"duree", h.value("duree", Json(0))},
                              {"estPourTous", h.value("estPourTous", Json(true))}});
      report["taf"] = typed(24, Json{{"N", id}});
    }
    entry["ListeTravailAFaire"] = list(homework);
  }
  return Json{{"RapportSaisie", report}};
}

Json diaryResource(CallContext& ctx, TeacherState& state) {
  const std::string id = classOf(ctx.data().value("cahierDeTextes", Json()));
  const std::string lesson = id.rfind("6#", 0) == 0 ? id.substr(2) : id;
  const sys_days monday = mondayOf(ctx.state.school(), 1);
  Json r = Json{{"N", id},
                {"Date", typed(7, dateTimeText(monday, 8 * 60))},
                {"DateFin", typed(7, dateTimeText(monday, 9 * 60))},
                {"Matiere", typed(24, Json{{"N", "1#MATH"}, {"L", "MATHEMATIQUES"}})},
                {"listeProfesseurs",
                 list(Json::array(
                     {Json{{"L", ctx.session.account ? ctx.session.account->resourceName : ""}}}))},
                {"listeGroupes", list(Json::array({Json{{"L", "4B"}}}))}};
  std::lock_guard lock(state.mutex);
  if (auto it = state.diary.find(lesson); it != state.diary.end()) {
    Json contentsOut = Json::array();
    for (const auto& c : it->second["listeContenus"]["V"]) {
      Json copy = c;
      if (!copy["descriptif"].is_object()) copy["descriptif"] = typed(21, copy["descriptif"]);
      contentsOut.push_back(copy);
    }
    r["listeContenus"] = list(contentsOut);
    Json homework = Json::array();
    for (const auto& h : it->second["ListeTravailAFaire"]["V"]) {
      Json copy = h;
      copy["PourLe"] = typed(7, h["PourLe"]["V"]);
      copy["cahierDeTextes"] = typed(24, Json{{"N", id}});
      copy["TAFFait"] = false;
      homework.push_back(copy);
      r["dateTAF"] = typed(7, h["PourLe"]["V"]);
    }
    r["ListeTravailAFaire"] = list(homework);
  }
  return Json{{"ListeCahierDeTextes", list(Json::array({r}))}};
}

// ---- attendance ----
Json attendanceColumns() {
  return list(
      Json::array({entity("10#ABS", "Absence", 13), entity("10#RET", "Retard", 14),
                   entity("10#EXC", "Exclusion", 15), entity("10#INF", "Infirmerie", 21),
                   entity("10#DIS", "Dispense", 40), entity("10#PUN", "Punition", 41),
                   Json{{"N", "10#O1"}, {"L", "Observation"}, {"G", 45}, {"genreObservation", 0}},
                   Json{{"N", "10#O2"}, {"L", "Encouragement"}, {"G", 45}, {"genreObservation", 1}},
                   Json{{"N", "10#O3"}, {"L", "Oubli de carnet"}, {"G", 45}},
                   Json{{"N", "10#O4"}, {"L", "Leçon non apprise"}, {"G", 45}},
                   Json{{"N", "10#O5"}, {"L", "Oubli de matériel"}, {"G", 45}},
                   Json{{"N", "10#O6"}, {"L", "Travail non fait"}, {"G", 45}},
                   Json{{"N", "10#X"}, {"L", "Autre"}, {"G", 77}, {"A", false}}}));
}

std::string lessonClass(const std::string& lessonId) {
  for (const auto& l : weekPattern())
    if (lessonId.size() >= l.key.size() &&
        lessonId.compare(lessonId.size() - l.key.size(), l.key.size(), l.key) == 0)
      return l.classId;
  return kClass4B;
}

Json attendanceSheet(CallContext& ctx, TeacherState& state) {
  const std::string lesson = classOf(ctx.data().value("Ressource", Json()));
  Json list_ = Json::array();
  std::lock_guard lock(state.mutex);
  for (const auto& st : students()) {
    if (st.classId != lessonClass(lesson)) continue;
    Json events =
        state.absences.count(lesson + st.id) ? state.absences[lesson + st.id] : Json::array();
    Json columns = Json::array();
    for (const auto& e : events)
      columns.push_back(Json{{"N", e.value("colonne", Json(""))}, {"G", e["G"]}});
    Json s = Json{{"N", st.id},
                  {"L", st.name},
                  {"G", 4},
                  {"listeColonnes", list(columns)},
                  {"ListeAbsences", list(events)}};
    if (st.id == "4#E02") s["motifAbsentAuPrecedentCoursJournee"] = "Rendez-vous médical";
    list_.push_back(s);
  }
  return Json{{"ListeEleves", list(list_)},
              {"ListeColonnes", attendanceColumns()},
              {"PlaceSaisieDebut", 0},
              {"PlaceSaisieFin", 1},
              {"DureeRetard", 5}};
}

Json attendanceSave(CallContext& ctx, TeacherState& state) {
  const Json& d = ctx.data();
  const std::string lesson = classOf(d.value("cours", Json()));
  std::lock_guard lock(state.mutex);
  for (const auto& s : d.value("listeEleves", Json::array())) {
    Json& events = state.absences[lesson + s.value("N", "")];
    if (events.is_null()) events = Json::array();
    for (const auto& change : s.value("listeAbsences", Json::array())) {
      if (change.value("E", 0) == 3) {
        for (size_t i = 0; i < events.size(); ++i)
          if (events[i]["N"] == change["N"]) events.erase(i--);
        continue;
      }
      int type = change.value("G", 0);
      std::string column;
      const Json columns = attendanceColumns();  // kept alive for the loop
      for (const auto& c : columns["V"])
        if (c["G"] == type) {
          column = c["N"];
          break;
        }
      if (change.contains("colonne")) column = change["colonne"];
      Json e = Json{{"N", "11#A" + std::to_string(state.nextId++)},
                    {"G", type},
                    {"PlaceDebut", change.value("placeDebut", 0)},
                    {"PlaceFin", change.value("placeFin", 0)},
                    {"EstOuverte", false},
                    {"colonne", column},
                    {"tabAbs", Json::array()}};
      if (change.contains("dureeRetard")) e["dureeRetard"] = change["dureeRetard"];
      events.push_back(e);
    }
  }
  return Json::object();
}

}  // namespace

void registerTeacherFunctions(FunctionRegistry& registry) {
  auto state = std::make_shared<TeacherState>();
  auto add = [&](const char* name, std::function<Json(CallContext&)> fn) {
    registry.add(name, Stage::Ready,
                 [fn = std::move(fn)](CallContext& ctx) { return ctx.reply(fn(ctx)); });
  };
  add("PageEmploiDuTemps", [state](CallContext& ctx) { return timetable(ctx, *state); });
  add("PageSaisieCahierDeTextes", [state](CallContext& ctx) { return diarySheet(ctx, *state); });
  add("SaisieCahierDeTextes", [state](CallContext& ctx) { return diarySave(ctx, *state); });
  add("donneesContenusCDT", [state](CallContext& ctx) { return diaryResource(ctx, *state); });
  add("PageSaisieAbsences", [state](CallContext& ctx) { return attendanceSheet(ctx, *state); });
  add("SaisieAbsences", [state](CallContext& ctx) { return attendanceSave(ctx, *state); });
}

}  // namespace kavel::sim
