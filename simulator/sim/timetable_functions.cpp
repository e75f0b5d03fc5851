/*
 * Answers the timetable call by laying the fixed week pattern over the requested week. Each lesson
 * gets an id and dates for that week, and the optional fields its flags call for. The shared
 * TeacherState is read under its mutex to mark lessons whose diary has been saved since.
 */
#include "sim/timetable_functions.h"

#include "sim/typed_values.h"

namespace kavel::sim {
namespace {
using namespace std::chrono;

// Empty parts are left out, so the outing, with neither subject id nor room, lists just the
// teacher and the class. A detention returns early with its own label in place of subject and
// class.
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
  // Either spelling of the field is accepted, and week 1 is used when both are absent.
  int week = d.value("numeroSemaine", d.value("NumeroSemaine", 1));
  const sys_days monday = mondayOf(ctx.state.school(), week);
  const std::string teacher = ctx.session.account ? ctx.session.account->resourceName : "";
  Json courses = Json::array();
  std::lock_guard lock(state.mutex);
  for (const auto& l : weekPattern()) {
    const sys_days day = monday + days{l.day};
    const std::string id = lessonId(week, l);
    Json e = Json::object();
    e["N"] = id;
    e["G"] = l.kind;
    e["P"] = 0;
    // Places count through the week at 20 per day: Tuesday (day 1), block 10 is 1 * 20 + 10 = 30.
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
    // Cancellation comes first, so a canceled lesson never shows its other status text.
    if (l.canceled) {
      e["estAnnule"] = true;
      e["Statut"] = "Cours annulé";
    } else if (!l.status.empty()) {
      e["Statut"] = l.status;
    }
    // A diary written since (through "SaisieCahierDeTextes") counts like one from the start.
    const bool withDiary = l.withDiary || state.diary.count(id);
    // The saved diary is looked up by an id that includes the week, so it marks that week alone,
    // whereas the pattern's flag applies to every week. A test without a diary still gets the "6#"
    // reference but not AvecCdT.
    if (withDiary || l.test) {
      if (withDiary) e["AvecCdT"] = true;
      e["cahierDeTextes"] = typed(24, Json{{"N", "6#" + id}, {"estDevoir", l.test}});
    }
    e["ListeContenus"] = contents(l, teacher);
    courses.push_back(std::move(e));
  }
  return Json{{"ListeCours", courses}, {"avecCoursAnnule", true}};
}

}  // namespace

void registerTimetableFunctions(FunctionRegistry& registry, std::shared_ptr<TeacherState> state) {
  registry.add("PageEmploiDuTemps", Stage::Ready,
               [state](CallContext& ctx) { return ctx.reply(timetable(ctx, *state)); });
}

}  // namespace kavel::sim
