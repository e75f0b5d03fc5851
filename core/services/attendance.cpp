/*
 * Builds the requests that read and save a lesson's roll call, and reshapes the sheet reply into
 * the JSON used by the page. teacherAttendanceSheet moves to the sheet's tab, requests the sheet
 * and passes the reply to attendanceSheetFromReply. That function works in two passes: it first
 * lists the columns and picks one per observation flag, then reads every student against those
 * columns. Saving is a single request whose places come from the caller, and the sheet's
 * saveMetadata supplies them under the same names.
 */
#include "services/attendance.h"

#include <vector>

#include "services/classes.h"
#include "services/text.h"
#include "services/values.h"

namespace kavel::services {
namespace {
struct ObservationFlag {
  const char* flag;
  std::vector<const char*> words;  // the first word that names a column wins
};
// Flag names become keys of each student's flags object. The words must be written in lower case,
// because they are searched for in lower-cased column labels.
const ObservationFlag kObservationFlags[] = {
    {"observations", {"observation"}},      {"encouragements", {"encouragement"}},
    {"defautsCarnet", {"carnet", "carte"}}, {"leconNonApprise", {"leçon"}},
    {"oubliMateriel", {"matériel"}},        {"travailNonFait", {"travail"}},
};

Json valueOr(const Json& object, const char* key, Json fallback) {
  const Json* m = member(object, key);
  return m ? *m : fallback;
}

// Reads a number that may come under either spelling. The upper-case one wins only when it really
// is a number; otherwise the lower-case one is read, with 0 as the default.
long long firstInt(const Json& object, const char* upper, const char* lower) {
  if (const Json* m = member(object, upper); m && m->is_number()) return intOr(object, upper);
  return intOr(object, lower, 0);
}

// Accepts a flag sent as boolean, number or text. An absent member is false, and any non-empty
// text is true, even "0".
bool truthy(const Json* v) {
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  if (v->is_string()) return !v->get<std::string>().empty();
  return true;
}
}  // namespace

Json typedDay(CivilDateTime day) {
  using namespace std::chrono;
  // Flooring to the day drops the time, so 9 March 2026 at 14:30 gives "9/3/2026 0:0:0", without
  // zero padding.
  year_month_day ymd{floor<days>(day)};
  std::string text = std::to_string(unsigned(ymd.day())) + "/" +
                     std::to_string(unsigned(ymd.month())) + "/" + std::to_string(int(ymd.year())) +
                     " 0:0:0";
  return Json{{"_T", 7}, {"V", text}};
}

PronoteRequest attendanceSheetRequest(const SessionFacts& facts, const std::string& courseId,
                                      CivilDateTime day) {
  Json d = Json::object();
  d["Professeur"] = userResourceRef(facts);
  d["Ressource"] = Json{{"N", courseId}};
  d["Date"] = typedDay(day);
  return {"PageSaisieAbsences", std::move(d), kTabAttendanceSheet};
}

PronoteRequest attendanceSaveRequest(const SessionFacts& facts, const Json& request,
                                     CivilDateTime day) {
  const long long first = intOr(request, "placeSaisieDebut");
  const long long last = intOr(request, "placeSaisieFin");
  Json d = Json::object();
  d["cours"] = Json{{"N", valueOr(request, "courseId", "")}, {"G", 0}};
  d["appelFait"] = boolOr(request, "appelFait");
  d["numeroSemaine"] = valueOr(request, "weekNumber", nullptr);
  d["placeSaisieDebut"] = first;
  d["placeSaisieFin"] = last;
  // Places count on through the week while placeCours is the position within the day: with 10
  // blocks per day, place 23 becomes 3. Without a known block count the place is sent as it is,
  // which also avoids a division by zero.
  d["placeCours"] = facts.blocksPerDay > 0 ? first % facts.blocksPerDay : first;
  // Both ends are included, so places 23 to 24 last 2 blocks.
  d["dureeCours"] = last - first + 1;
  d["professeur"] = userResourceRef(facts);
  d["date"] = typedDay(day);
  d["listeColonnes"] = Json::array();
  // The student entries go out exactly as the caller gave them; nothing here checks or completes
  // them.
  d["listeEleves"] = valueOr(request, "students", Json::array());
  d["listeFichiers"] = Json::array();
  return {"SaisieAbsences", std::move(d), kTabAttendanceSheet};
}

Json attendanceSheetFromReply(const Json& data) {
  Json columns = Json::array();
  for (const auto& c : listOfV(data, "ListeColonnes")) {
    Json column = Json::object();
    column["id"] = textOr(c, "N");
    column["type"] = intOr(c, "G");
    column["label"] = textOr(c, "L");
    const Json* active = member(c, "A");
    // A column is inactive only when "A" is explicitly false; a missing or non-boolean value
    // leaves it active.
    column["active"] = !(active && active->is_boolean() && !active->get<bool>());
    if (const Json* kind = member(c, "genreObservation"); kind && kind->is_number())
      column["genreObservation"] = intOr(c, "genreObservation");
    columns.push_back(std::move(column));
  }
  // The observation column each observation flag looks at.
  std::vector<std::pair<const char*, std::string>> observationColumns;
  // Only columns of type 45 are candidates. Words are tried in table order and columns in reply
  // order, so for "defautsCarnet" a "carnet" column beats a "carte" column placed before it. A
  // flag whose words match nothing gets no entry.
  for (const auto& f : kObservationFlags) {
    for (const char* word : f.words) {
      const Json* found = nullptr;
      for (const auto& c : columns)
        if (c["type"] == 45 &&
            lowerCase(c["label"].get<std::string>()).find(word) != std::string::npos) {
          found = &c;
          break;
        }
      if (found) {
        observationColumns.emplace_back(f.flag, (*found)["id"].get<std::string>());
        break;
      }
    }
  }

  Json students = Json::array();
  long long absent = 0;
  for (const auto& s : listOfV(data, "ListeEleves")) {
    const Json own = listOfV(s, "listeColonnes");
    // The -1 default keeps an entry without a type from matching any of the types asked for below.
    auto hasType = [&](long long type) {
      for (const auto& e : own)
        if (intOr(e, "G", -1) == type) return true;
      return false;
    };
    auto hasColumn = [&](const std::string& id) {
      for (const auto& e : own)
        if (textOr(e, "N") == id) return true;
      return false;
    };
    Json flags = Json::object();
    flags["absence"] = hasType(13);
    flags["retard"] = hasType(14);
    flags["infirmerie"] = hasType(21);
    flags["punition"] = hasType(41);
    flags["exclusion"] = hasType(15);
    flags["dispense"] = hasType(40);
    // Every flag is written for every student, so the page finds a false value even where the
    // sheet has no column for it.
    for (const auto& f : kObservationFlags) {
      bool set = false;
      for (const auto& [flag, id] : observationColumns)
        if (std::string_view(flag) == f.flag) set = hasColumn(id);
      flags[f.flag] = set;
    }
    // Counted here because flags is moved into the student below. Only absence lowers the present
    // count; a late or excluded student still counts as present.
    if (flags["absence"].get<bool>()) ++absent;

    Json student = Json::object();
    student["id"] = textOr(s, "N");
    student["name"] = textOr(s, "L");
    student["kind"] = intOr(s, "G", 4);
    student["flags"] = std::move(flags);
    // The key is added only for a non-empty reason, so its presence alone tells the reader that
    // there is one.
    if (const Json* reason = member(s, "motifAbsentAuPrecedentCoursJournee");
        reason && reason->is_string() && !reason->get<std::string>().empty())
      student["previousAbsenceReason"] = *reason;
    Json events = Json::array();
    for (const auto& e : listOfV(s, "ListeAbsences")) {
      Json event = Json::object();
      event["id"] = textOr(e, "N");
      event["type"] = intOr(e, "G");
      event["placeDebut"] = firstInt(e, "PlaceDebut", "placeDebut");
      event["placeFin"] = firstInt(e, "PlaceFin", "placeFin");
      event["open"] = truthy(member(e, "EstOuverte"));
      Json tabAbs = Json::array();
      for (const auto& t : listOf(e, "tabAbs"))
        tabAbs.push_back(Json{{"N", textOr(t, "N")},
                              {"C", textOr(t, "C")},
                              {"place", intOr(t, "place")},
                              {"raison", intOr(t, "raison")}});
      event["tabAbs"] = std::move(tabAbs);
      // Left out when the reply has no number, which keeps an unknown delay distinct from a delay
      // of 0 minutes.
      if (const Json* minutes = member(e, "dureeRetard"); minutes && minutes->is_number())
        event["retardMinutes"] = intOr(e, "dureeRetard");
      events.push_back(std::move(event));
    }
    student["events"] = std::move(events);
    students.push_back(std::move(student));
  }

  Json sheet = Json::object();
  // Must be read before students is moved into the sheet. With 30 students and 2 absent,
  // presentCount becomes 28.
  const long long total = static_cast<long long>(students.size());
  sheet["students"] = std::move(students);
  sheet["appelDone"] = false;
  sheet["presentCount"] = total - absent;
  sheet["totalCount"] = total;
  // Carries what a later save needs: attendanceSaveRequest reads both places under these same
  // names. The default delay is 5 minutes when the reply gives none.
  sheet["saveMetadata"] = Json{{"placeSaisieDebut", intOr(data, "PlaceSaisieDebut")},
                               {"placeSaisieFin", intOr(data, "PlaceSaisieFin")},
                               {"columns", std::move(columns)},
                               {"defaultRetardMinutes", intOr(data, "DureeRetard", 5)}};
  return sheet;
}

Json teacherAttendanceSheet(ServiceSession& session, const std::string& courseId,
                            CivilDateTime day) {
  // A failed move to the tab is ignored; a failure of the sheet request itself still reaches the
  // caller.
  try {
    session.send(navigationRequest(kTabAttendanceSheet));
  } catch (const std::exception&) {
  }
  auto reply = session.send(attendanceSheetRequest(session.facts(), courseId, day));
  // A reply whose data is not an object is read as an empty one instead of being passed on as it
  // is.
  return attendanceSheetFromReply(reply.data.is_object() ? reply.data : Json::object());
}

// The reply is dropped, so the caller learns of a failure only through an exception from send.
void teacherAttendanceSave(ServiceSession& session, const Json& request, CivilDateTime day) {
  session.send(attendanceSaveRequest(session.facts(), request, day));
}

}  // namespace kavel::services
