/*
 * Answers the diary and attendance calls of the simulated school from the fixed week pattern plus
 * the writes kept in one TeacherState. Registration creates that state, shares it with the
 * timetable and opens the handlers at Stage::Ready. A save files its data under the lesson id,
 * which includes the week, so the same lesson in another week keeps its own diary, absences and
 * roll call. Later sheet, resource and timetable calls read those entries back. Handlers hold the
 * state's mutex while they touch its maps, because sessions share them.
 */
#include "sim/teacher_functions.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "sim/roster.h"
#include "sim/timetable_functions.h"
#include "sim/typed_values.h"
#include "sim/week_pattern.h"

namespace kavel::sim {
namespace {
using namespace std::chrono;

// The week number written in a lesson id ("5#W<week><key>"), 0 when there is none.
int weekOf(const std::string& lessonId) {
  // For "5#W12L5" the scan stops at index 5, giving 12. An id shorter than the prefix leaves end
  // at 3 and is rejected below before substr runs.
  size_t end = 3;
  while (end < lessonId.size() && std::isdigit(static_cast<unsigned char>(lessonId[end]))) ++end;
  // At most four digits are accepted, which keeps std::stoi within the range of int.
  if (lessonId.rfind("5#W", 0) != 0 || end == 3 || end - 3 > 4) return 0;
  return std::stoi(lessonId.substr(3, end - 3));
}

// Builds the entry form of one lesson: default class and subject first, then dates if the id
// resolves, then the saved diary if there is one.
Json diarySheet(CallContext& ctx, TeacherState& state) {
  const std::string lesson = classOf(ctx.data().value("cours", Json()));
  Json sheet = Json{{"DateCoursDeb", typed(7, "")},
                    {"listeClasses", list(Json::array({entity(kClass4B, "4B", 1)}))},
                    {"servicesDevoir",
                     list(Json::array({Json{
                         {"N", "7#S4BMATH"}, {"L", "MATHEMATIQUES"}, {"preferentiel", true}}}))}};
  // Both tests are needed: lessonOf ignores the week, so "5#WL1" finds a lesson although weekOf
  // gives 0 and no date can be worked out.
  if (const Lesson* l = lessonOf(lesson); l && weekOf(lesson) > 0) {
    const sys_days day = mondayOf(ctx.state.school(), weekOf(lesson)) + days{l->day};
    // For "5#W12L5" (block 10, length 2) the start is 480 + 300 = 780 minutes, 13:00, and the end
    // is 840 - 5 = 835, 13:55.
    sheet["DateCoursDeb"] = typed(7, dateTimeText(day, blockStart(l->block)));
    sheet["DateCoursFin"] = typed(7, dateTimeText(day, blockStart(l->block + l->length) - 5));
    // New homework is proposed for the same lesson a week later.
    sheet["DateTravailAFaire"] = typed(7, dayText(day + days{7}));
  }
  std::lock_guard lock(state.mutex);
  if (auto it = state.diary.find(lesson); it != state.diary.end())
    sheet["listeCahiersDeTexte"] = list(Json::array({it->second}));
  return sheet;
}

// Merges the sent changes into the lesson's stored entry. Contents are replaced as a whole by
// those in the change, while homework starts from the stored list and is edited item by item.
Json diarySave(CallContext& ctx, TeacherState& state) {
  const Json& d = ctx.data();
  const std::string lesson = classOf(d.value("cours", Json()));
  std::lock_guard lock(state.mutex);
  Json report = Json::object();
  for (const auto& change : d.value("ListeCahierDeTextes", Json::array())) {
    Json& entry = state.diary[lesson];
    // The map's operator[] has just created a null entry on a first write. E 1 also starts afresh,
    // which drops the homework saved before.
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
      // A content that already has a string id keeps it, so saving it again does not rename it.
      // Otherwise nextId supplies a number that homework and absence ids draw from too.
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
      // The report has a single "contenu" and a single "taf", so with several items the last one
      // processed is the one reported.
      report["contenu"] = typed(24, Json{{"N", id}});
    }
    entry["listeContenus"] = list(contentsOut);
    Json homework =
        entry.contains("ListeTravailAFaire") ? entry["ListeTravailAFaire"]["V"] : Json::array();
    for (const auto& h : change.value("ListeTravauxAFaire", Json::array())) {
      if (h.value("E", 0) == 3) {
        // Erasing shifts the next item into place i, so i steps back before the loop's ++i. At
        // index 0 the unsigned value wraps round and ++i brings it back to 0.
        for (size_t i = 0; i < homework.size(); ++i)
          if (homework[i]["N"] == h["N"]) homework.erase(i--);
        continue;
      }
      std::string id = "9#T" + std::to_string(state.nextId++);
      std::string due = h.value("Date", Json::object()).value("V", "");
      // Keeps the day alone: "16/03/2025 00:00:00" becomes "16/03/2025". Without a space, find
      // returns npos and the whole text stays.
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

// Returns the diary as a resource. A lesson that has a diary only in the pattern has no stored
// entry, so its reply carries the heading fields without contents or homework.
Json diaryResource(CallContext& ctx, TeacherState& state) {
  const std::string id = classOf(ctx.data().value("cahierDeTextes", Json()));
  // Diary ids are the lesson id behind "6#": "6#5#W3L1" gives the map key "5#W3L1". An id without
  // that prefix is used as it is.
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
      // The save stores the description as sent, but this reply needs it as a typed value. Only
      // the copy is wrapped, so the stored entry keeps its form for diarySheet.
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
      // Overwritten on each pass, so dateTAF ends up as the due date of the last homework in the
      // list.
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

// An unknown id falls back to class 4B. A detention is known but has no class, so it yields an
// empty string.
std::string lessonClass(const std::string& lessonId) {
  const Lesson* l = lessonOf(lessonId);
  return l ? l->classId : kClass4B;
}

// Lists the students of the lesson's class with their recorded events, and derives the ticked
// columns from those same events.
Json attendanceSheet(CallContext& ctx, TeacherState& state) {
  const std::string lesson = classOf(ctx.data().value("Ressource", Json()));
  Json list_ = Json::array();
  std::lock_guard lock(state.mutex);
  for (const auto& st : students()) {
    if (st.classId != lessonClass(lesson)) continue;
    // The key joins both ids, as in "5#W3L1" + "4#E02". Testing with count first keeps a mere read
    // from adding a null entry to the map.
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
  // rollCallDone reads the state without locking, so the lock taken above must still be held here.
  return Json{{"ListeEleves", list(list_)}, {"ListeColonnes", attendanceColumns()},
              {"PlaceSaisieDebut", 0},      {"PlaceSaisieFin", 1},
              {"DureeRetard", 5},           {"appelFait", state.rollCallDone(lesson)}};
}

// Applies changes to what is already recorded: E 3 deletes the event with that id, other changes
// append one, and events not mentioned stay.
Json attendanceSave(CallContext& ctx, TeacherState& state) {
  const Json& d = ctx.data();
  const std::string lesson = classOf(d.value("cours", Json()));
  std::lock_guard lock(state.mutex);
  // Without a boolean the earlier mark stands. An explicit false is stored too, and then outranks
  // a pattern lesson that starts as done.
  if (d.contains("appelFait") && d["appelFait"].is_boolean())
    state.rollCall[lesson] = d["appelFait"].get<bool>();
  for (const auto& s : d.value("listeEleves", Json::array())) {
    Json& events = state.absences[lesson + s.value("N", "")];
    // A student's first save finds a null created by operator[]; it must become an array before
    // events are counted or appended.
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
      // The first column with the same G wins: 14 gives "10#RET". Several observation columns
      // share 45, so that type alone always gives "10#O1"; a "colonne" in the change overrides the
      // choice.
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

// The handlers capture the shared pointer by value, so the state lives as long as any of them
// does.
void registerTeacherFunctions(FunctionRegistry& registry) {
  auto state = std::make_shared<TeacherState>();
  // The timetable must receive this same state, or diaries saved here would not show up in it.
  registerTimetableFunctions(registry, state);
  auto add = [&](const char* name, std::function<Json(CallContext&)> fn) {
    // Handlers return plain data; this wrapper passes it through ctx.reply, so none of them builds
    // the reply itself.
    registry.add(name, Stage::Ready,
                 [fn = std::move(fn)](CallContext& ctx) { return ctx.reply(fn(ctx)); });
  };
  add("PageSaisieCahierDeTextes", [state](CallContext& ctx) { return diarySheet(ctx, *state); });
  add("SaisieCahierDeTextes", [state](CallContext& ctx) { return diarySave(ctx, *state); });
  add("donneesContenusCDT", [state](CallContext& ctx) { return diaryResource(ctx, *state); });
  add("PageSaisieAbsences", [state](CallContext& ctx) { return attendanceSheet(ctx, *state); });
  add("SaisieAbsences", [state](CallContext& ctx) { return attendanceSave(ctx, *state); });
}

}  // namespace kavel::sim
