/*
 * Translates between the server's diary JSON and the plain records callers use, in both
 * directions. The operations at the end share one path: a request function builds the data
 * section, the session sends it, and a reply function maps the answer. Only the two resource
 * mappings also take the session, because they decode attachments through it. The helpers in the
 * anonymous namespace hold the wire conventions, such as values wrapped under "V" and tagged by
 * "_T". Loading a sheet sends a navigation request first and ignores its failure, while a failure
 * of a main request reaches the caller.
 */
#include "services/diary.h"

#include "pronote/errors.h"
#include "services/classes.h"
#include "services/values.h"

namespace kavel::services {
namespace {

// Date member rule: a typed date (_T 7) gives its V; the result counts when it is a text.
std::string dateMember(const Json& object, std::string_view key) {
  const Json* m = member(object, key);
  if (!m) return "";
  const Json* v = m;
  // An untagged text is taken as it is, so {"_T": 7, "V": "02/09/2030"} and a bare "02/09/2030"
  // give the same result. An object with another tag, or a V that is not a text, ends as the empty
  // string, so callers need no null test.
  if (m->is_object() && intOr(*m, "_T", -1) == 7) v = member(*m, "V");
  return v && v->is_string() ? v->get<std::string>() : "";
}

// Description member rule: a rich text (_T 21) gives its V, else the member itself.
Json descriptionMember(const Json& object) {
  // Returned as Json rather than text because an untagged member passes through with whatever type
  // it has. Absence, or a tagged text without V, gives the empty string.
  const Json* m = member(object, "descriptif");
  if (!m) return "";
  if (m->is_object() && intOr(*m, "_T", -1) == 21) {
    const Json* v = member(*m, "V");
    return v ? *v : Json("");
  }
  return *m;
}

// A path that breaks off and a value that asText cannot convert are treated alike: both give the
// fallback.
std::string textAt(const Json& object, std::initializer_list<std::string_view> path,
                   std::string_view fallback = "") {
  const Json* v = at(object, path);
  if (v) {
    if (auto t = asText(*v)) return *t;
  }
  return std::string(fallback);
}

// Each element adds one label, even when it has no "L", so the result keeps the length and order
// of the list.
Json labels(const Json& list) {
  Json out = Json::array();
  for (const auto& e : list) out.push_back(textOr(e, "L"));
  return out;
}

// Maps the attachment members by hand instead of calling session.decodeAttachment, which lets the
// sheet mapping work without a session. The published resource goes through decodedFiles instead.
Json sheetAttachments(const Json& object) {
  Json out = Json::array();
  for (const auto& a : listOfV(object, "ListePieceJointe"))
    out.push_back(Json{{"id", textOr(a, "N")}, {"name", textOr(a, "L")}, {"kind", intOr(a, "G")}});
  return out;
}

Json subjectIdName(const Json& object) {
  return Json{{"id", textAt(object, {"Matiere", "V", "N"})},
              {"name", textAt(object, {"Matiere", "V", "L"})}};
}

// Null means there is no such lesson; diarySheetFromReply tests for it and then leaves the member
// out of the sheet.
Json lessonLink(const Json& object, std::string_view key) {
  const Json* v = at(object, {key, "V"});
  if (!v) return nullptr;
  return Json{{"id", textOr(*v, "N")},
              {"weekNumber", intOr(*v, "NumeroSemaine")},
              {"date", dateMember(*v, "date")}};
}

// The fallback decides what is written for an absent member (null, an empty text or an empty
// list), so the key itself is still sent. The result is a copy and does not depend on the lifetime
// of the object.
Json valueOr(const Json& object, const char* key, Json fallback) {
  const Json* m = member(object, key);
  return m ? *m : fallback;
}

// Turns attachment records into wire documents. Anything but an array gives an empty list, and a
// member missing from a record is sent as null instead of being dropped.
Json attachmentChanges(const Json& changes) {
  Json out = Json::array();
  if (!changes.is_array()) return out;
  for (const auto& a : changes) {
    Json doc = Json::object();
    doc["N"] = valueOr(a, "id", nullptr);
    doc["G"] = valueOr(a, "kind", nullptr);
    doc["L"] = valueOr(a, "name", nullptr);
    doc["E"] = valueOr(a, "operation", nullptr);
    doc["estUnLienInterne"] = false;
    out.push_back(std::move(doc));
  }
  return out;
}

// Copies a member as sent; an absent one stays absent.
void putIf(Json& out, const char* key, const Json* v) {
  if (v) out[key] = *v;
}

// The pointer must not be null, as it is dereferenced without a test; callers pass it from inside
// an "if" on the result of at().
Json subjectRecord(const Json* v) {
  return Json{{"id", textOr(*v, "N")},
              {"name", textOr(*v, "L")},
              {"inGroups", boolOr(*v, "estServiceGroupe")}};
}

// A theme without a subject has no "subject" member at all, rather than an empty record.
Json resourceThemes(const Json& object) {
  Json out = Json::array();
  for (const auto& t : listOfV(object, "ListeThemes")) {
    Json theme{{"id", textOr(t, "N")}, {"name", textOr(t, "L")}};
    if (const Json* s = at(t, {"Matiere", "V"})) theme["subject"] = subjectRecord(s);
    out.push_back(std::move(theme));
  }
  return out;
}

Json decodedFiles(ServiceSession& session, const Json& object, std::string_view key) {
  Json out = Json::array();
  for (const auto& f : listOfV(object, key)) out.push_back(session.decodeAttachment(f));
  return out;
}

// Returns a reference into `data`, which must therefore outlive its use. A list that is missing,
// of another type or empty throws the "unreachable" error labelled with the operation, so the
// mappings below can rely on having an entry. Entries after the first are not read.
const Json& firstDiaryEntry(const Json& data, const char* operation) {
  const Json* list = at(data, {"ListeCahierDeTextes", "V"});
  if (!list || !list->is_array() || list->empty()) throw pronote::errors::unreachable(operation);
  return (*list)[0];
}
}  // namespace

PronoteRequest diarySheetRequest(const std::string& courseId, long long week) {
  Json d = Json::object();
  d["cours"] = Json{{"N", courseId}, {"G", 0}};
  d["numeroSemaine"] = week;
  d["avecJoursPresence"] = true;
  d["avecCDT"] = true;
  return {"PageSaisieCahierDeTextes", std::move(d), kTabDiarySheet};
}

// Walks entries, then the contents and homework of each, then the uploaded files. Absent members
// get explicit defaults: ids and operations become null, texts become empty, lists become [].
// Nothing is validated here, so a wrong id or operation goes out as the caller gave it.
PronoteRequest diarySaveRequest(const Json& request) {
  Json entries = Json::array();
  for (const auto& e : listOf(request, "entries")) {
    Json entry = Json::object();
    entry["N"] = valueOr(e, "id", nullptr);
    entry["E"] = valueOr(e, "operation", nullptr);
    entry["Publie"] = valueOr(e, "published", false);
    entry["noteProchaineSeance"] = valueOr(e, "noteNextSession", "");
    entry["commentairePrive"] = valueOr(e, "privateComment", "");
    Json contents = Json::array();
    for (const auto& c : listOf(e, "contents")) {
      Json content = Json::object();
      content["N"] = valueOr(c, "id", nullptr);
      content["E"] = valueOr(c, "operation", nullptr);
      // Falling back to an empty object lets the two lookups below run in every case: without a
      // category, N and G are both sent as null.
      const Json category = valueOr(c, "category", Json::object());
      content["Categorie"] =
          Json{{"N", valueOr(category, "id", nullptr)}, {"G", valueOr(category, "kind", nullptr)}};
      content["parcoursEducatif"] = valueOr(c, "educationalPath", nullptr);
      content["ListeThemes"] = valueOr(c, "themes", Json::array());
      // Puts back the rich text wrapper that descriptionMember removes when reading: "Read p. 12"
      // becomes {"_T": 21, "V": "Read p. 12"}.
      content["Descriptif"] = Json{{"_T", 21}, {"V", valueOr(c, "description", "")}};
      content["ListeDocumentsJoints"] = attachmentChanges(valueOr(c, "attachments", Json::array()));
      contents.push_back(std::move(content));
    }
    entry["Contenus"] = std::move(contents);
    Json homework = Json::array();
    for (const auto& h : listOf(e, "homework")) {
      Json item = Json::object();
      item["N"] = valueOr(h, "id", nullptr);
      item["E"] = valueOr(h, "operation", nullptr);
      item["Descriptif"] = Json{{"_T", 21}, {"V", valueOr(h, "description", "")}};
      item["avecMiseEnForme"] = false;
      // Dates get their tag back in the same way, here 7, as dateMember expects. The text is not
      // parsed, so it must already be in the server's form; an absent date is sent as an empty V.
      item["Date"] = Json{{"_T", 7}, {"V", valueOr(h, "date", "")}};
      item["niveauDifficulte"] = valueOr(h, "difficulty", nullptr);
      item["duree"] = valueOr(h, "duration", nullptr);
      item["genreRendu"] = valueOr(h, "returnKind", 0);
      item["ListeThemes"] = valueOr(h, "themes", Json::array());
      item["ListeDocumentsJoints"] = attachmentChanges(valueOr(h, "attachments", Json::array()));
      // Absence is sent as null, not as true, although diarySheetFromReply reads an absent flag as
      // true. A caller that wants a definite value has to set it.
      item["estPourTous"] = valueOr(h, "forAllStudents", nullptr);
      homework.push_back(std::move(item));
    }
    entry["ListeTravauxAFaire"] = std::move(homework);
    entries.push_back(std::move(entry));
  }
  Json files = Json::array();
  for (const auto& f : listOf(request, "uploadedFiles")) {
    Json file = Json::object();
    file["N"] = valueOr(f, "entityId", nullptr);
    long long kind = intOr(f, "kind", 0);
    // A missing kind and 0 both become 1, while another value is kept: 0 gives 1, 3 gives 3.
    file["G"] = kind == 0 ? 1 : kind;
    file["L"] = valueOr(f, "name", "");
    // Fixed to 1 for each uploaded file, unlike the documents of contents and homework, whose E
    // comes from their "operation".
    file["E"] = 1;
    file["IDFichier"] = valueOr(f, "uploadId", nullptr);
    // The name fills both L and url; the upload itself is designated by IDFichier, taken from
    // "uploadId".
    file["url"] = valueOr(f, "name", "");
    file["estUnLienInterne"] = false;
    files.push_back(std::move(file));
  }
  Json d = Json::object();
  d["cours"] = Json{{"N", valueOr(request, "courseId", nullptr)}};
  d["numeroSemaine"] = valueOr(request, "weekNumber", nullptr);
  d["ListeModeles"] = Json::array();
  d["listeCategories"] = Json::array();
  d["ListeCahierDeTextes"] = std::move(entries);
  d["ListeFichiers"] = std::move(files);
  d["forcerSaisie"] = false;
  return {"SaisieCahierDeTextes", std::move(d), kTabDiarySheet};
}

// Both uses share one request name and differ only in "pourTAF", which is left out rather than
// sent as false. The flag must agree with the mapping applied to the reply: diaryResourceFromReply
// without it, assignmentsFromReply with it.
PronoteRequest diaryResourceRequest(const std::string& resourceId, bool forHomework) {
  Json d = Json::object();
  if (forHomework) d["pourTAF"] = true;
  d["cahierDeTextes"] = Json{{"N", resourceId}};
  return {"donneesContenusCDT", std::move(d), kTabResources};
}

// Reply keys are not those of the save request: entries come as "listeCahiersDeTexte" with
// "listeContenus", but are saved as "ListeCahierDeTextes" with "Contenus". A key cannot be carried
// over from one direction to the other. Dates stay texts in this mapping; they are not decoded.
Json diarySheetFromReply(const Json& data) {
  Json sheet = Json::object();
  sheet["courseStart"] = dateMember(data, "DateCoursDeb");
  sheet["courseEnd"] = dateMember(data, "DateCoursFin");
  sheet["defaultHomeworkDate"] = dateMember(data, "DateTravailAFaire");
  sheet["nextCourseHomeworkDate"] = dateMember(data, "dateCoursSuivantTAF");
  // The neighbouring lessons are present only when the reply has them, so readers test for the
  // member instead of comparing with null.
  if (Json next = lessonLink(data, "CoursSuivant"); !next.is_null()) sheet["nextCourse"] = next;
  if (Json prev = lessonLink(data, "CoursPrecedent"); !prev.is_null())
    sheet["previousCourse"] = prev;

  Json entries = Json::array();
  for (const auto& e : listOfV(data, "listeCahiersDeTexte")) {
    Json entry = Json::object();
    entry["id"] = textOr(e, "N");
    entry["courseId"] = textAt(e, {"cours", "V", "N"});
    entry["locked"] = boolOr(e, "verrouille");
    entry["noteNextSession"] = textOr(e, "noteProchaineSeance");
    entry["privateComment"] = textOr(e, "commentairePrive");
    entry["subject"] = subjectIdName(e);
    entry["color"] = textOr(e, "CouleurFond");
    entry["teachers"] = labels(listOfV(e, "listeProfesseurs"));
    entry["date"] = dateMember(e, "Date");
    entry["dateEnd"] = dateMember(e, "DateFin");
    Json contents = Json::array();
    for (const auto& c : listOfV(e, "listeContenus")) {
      Json content = Json::object();
      content["id"] = textOr(c, "N");
      content["description"] = descriptionMember(c);
      // Without a category the id is "0" and the kind 0, so the record keeps its shape. The lambda
      // is needed because at() may give a null pointer, which has to be tested before G is read.
      content["category"] = Json{{"id", textAt(c, {"categorie", "V", "N"}, "0")},
                                 {"kind",
                                  [&] {
                                    const Json* g = at(c, {"categorie", "V"});
                                    return g ? intOr(*g, "G") : 0LL;
                                  }()},
                                 {"iconLabel", textAt(c, {"categorie", "V", "libelleIcone"})}};
      content["themes"] = labels(listOfV(c, "ListeThemes"));
      // The fallback is -1 so that a missing value stays distinct from a real 0.
      content["educationalPath"] = intOr(c, "parcoursEducatif", -1);
      content["attachments"] = sheetAttachments(c);
      contents.push_back(std::move(content));
    }
    entry["contents"] = std::move(contents);
    Json homework = Json::array();
    for (const auto& h : listOfV(e, "ListeTravailAFaire")) {
      Json item = Json::object();
      item["id"] = textOr(h, "N");
      item["description"] = descriptionMember(h);
      item["deadline"] = dateMember(h, "PourLe");
      item["givenDate"] = dateMember(h, "DonneLe");
      item["difficulty"] = intOr(h, "niveauDifficulte");
      item["duration"] = intOr(h, "duree");
      item["isFromCourseTeacher"] = boolOr(h, "estProfDuCours");
      // Two keys can carry this flag. "pourTousLesEleves" wins when it is a boolean, else
      // "estPourTous" is tried, and without a boolean in either the homework counts as given to
      // everyone. For example, only "estPourTous": false gives false, and neither key gives true.
      const Json* all = member(h, "pourTousLesEleves");
      if (!all || !all->is_boolean()) all = member(h, "estPourTous");
      item["forAllStudents"] = all && all->is_boolean() ? all->get<bool>() : true;
      item["completionCount"] = intOr(h, "nbrFaitsSelonEleve");
      item["submissionCount"] = intOr(h, "nbrRendus");
      item["totalStudents"] = intOr(h, "nbrEleves");
      item["subject"] = subjectIdName(h);
      item["color"] = textOr(h, "CouleurFond");
      item["className"] = textOr(h, "nomPublic");
      item["attachments"] = sheetAttachments(h);
      homework.push_back(std::move(item));
    }
    entry["homework"] = std::move(homework);
    entries.push_back(std::move(entry));
  }
  sheet["entries"] = std::move(entries);

  // Each service carries its own periods, whose bounds follow the date rule of dateMember: a
  // missing bound is an empty text.
  Json services = Json::array();
  for (const auto& s : listOfV(data, "servicesDevoir")) {
    Json periods = Json::array();
    for (const auto& p : listOfV(s, "periodes"))
      periods.push_back(Json{{"id", textOr(p, "N")},
                             {"name", textOr(p, "L")},
                             {"start", dateMember(p, "debut")},
                             {"end", dateMember(p, "fin")}});
    services.push_back(Json{{"id", textOr(s, "N")},
                            {"name", textOr(s, "L")},
                            {"preferred", boolOr(s, "preferentiel")},
                            {"periods", std::move(periods)}});
  }
  sheet["services"] = std::move(services);
  Json classes = Json::array();
  for (const auto& c : listOfV(data, "listeClasses"))
    classes.push_back(
        Json{{"id", textOr(c, "N")}, {"name", textOr(c, "L")}, {"kind", intOr(c, "G")}});
  sheet["classes"] = std::move(classes);
  return sheet;
}

// Looks for the report in the data section first, then in the opened reply, which is why it takes
// the whole reply and not only its data. Without a report the result is an empty object, not an
// error.
Json saveReportFromReply(const PronoteReply& reply) {
  const Json* report = member(reply.data, "RapportSaisie");
  if (!report) report = member(reply.opened, "RapportSaisie");
  // Static so that the reference below can bind to it safely beyond this statement; with two const
  // lvalues the conditional refers to the report itself and copies nothing.
  static const Json empty = Json::object();
  const Json& r = report ? *report : empty;
  // Tries the paths in the order given and returns the first value found, with its type unchanged,
  // or null. With {"TAF": {"N": "5"}} the three earlier homework paths fail and "TAF", "N" gives
  // "5".
  auto first = [&](std::initializer_list<std::initializer_list<std::string_view>> paths) -> Json {
    for (auto path : paths)
      if (const Json* v = at(r, path)) return *v;
    return nullptr;
  };
  Json out = Json::object();
  if (Json c = first({{"contenu", "V", "N"}, {"contenu", "N"}}); !c.is_null()) out["contentId"] = c;
  if (Json h = first({{"taf", "V", "N"}, {"TAF", "V", "N"}, {"taf", "N"}, {"TAF", "N"}});
      !h.is_null())
    out["homeworkId"] = h;
  return out;
}

Json diaryResourceFromReply(ServiceSession& session, const Json& data) {
  const Json& e = firstDiaryEntry(data, "resource");
  Json r = Json::object();
  r["id"] = textOr(e, "N");
  const Json* start = at(e, {"Date", "V"});
  const Json* end = at(e, {"DateFin", "V"});
  // A missing date is handed to decodeDate as a null Json instead of skipping the member, unlike
  // the assignment deadline below.
  r["startDate"] = dateTimeJson(decodeDate(start ? *start : Json()));
  r["endDate"] = dateTimeJson(decodeDate(end ? *end : Json()));
  if (const Json* s = at(e, {"Matiere", "V"})) r["subject"] = subjectRecord(s);
  // Tests only that the key is there, while the deadline also needs a V inside it. The flag can
  // therefore be true in a record that has no "assignmentDeadline".
  r["haveAssignment"] = e.is_object() && e.contains("dateTAF");
  if (const Json* d = at(e, {"dateTAF", "V"}))
    r["assignmentDeadline"] = dateTimeJson(decodeDate(*d));
  r["teachers"] = labels(listOfV(e, "listeProfesseurs"));
  r["groups"] = labels(listOfV(e, "listeGroupes"));
  if (const Json* c = member(e, "CouleurFond")) r["backgroundColor"] = *c;
  Json contents = Json::array();
  for (const auto& c : listOfV(e, "listeContenus")) {
    Json content = Json::object();
    content["id"] = textOr(c, "N");
    putIf(content, "title", member(c, "L"));
    // Takes V whatever the tag is, and leaves the member out when there is none, whereas the sheet
    // mapping gives an empty text in that case.
    putIf(content, "description", at(c, {"descriptif", "V"}));
    const Json* category = at(c, {"categorie", "V"});
    // Here the category is just its number, 0 when absent, with the wording kept apart in
    // "categoryText"; the sheet uses a nested record instead.
    content["category"] = category ? intOr(*category, "G") : 0;
    if (category) putIf(content, "categoryText", member(*category, "L"));
    content["files"] = decodedFiles(session, c, "ListePieceJointe");
    content["themes"] = resourceThemes(c);
    putIf(content, "educativeValue", member(c, "parcoursEducatif"));
    contents.push_back(std::move(content));
  }
  r["contents"] = std::move(contents);
  return r;
}

// Reads the homework of the first entry. An entry without homework gives an empty list, but a
// reply without an entry throws, so the two cases stay distinct for the caller.
Json assignmentsFromReply(ServiceSession& session, const Json& data) {
  const Json& e = firstDiaryEntry(data, "resourceAssignments");
  Json out = Json::array();
  for (const auto& h : listOfV(e, "ListeTravailAFaire")) {
    Json a = Json::object();
    a["id"] = textOr(h, "N");
    if (const Json* s = at(h, {"Matiere", "V"})) a["subject"] = subjectRecord(s);
    putIf(a, "description", at(h, {"descriptif", "V"}));
    putIf(a, "backgroundColor", member(h, "CouleurFond"));
    putIf(a, "done", member(h, "TAFFait"));
    const Json* deadline = at(h, {"PourLe", "V"});
    a["deadline"] = dateTimeJson(decodeDate(deadline ? *deadline : Json()));
    a["attachments"] = decodedFiles(session, h, "ListePieceJointe");
    putIf(a, "difficulty", member(h, "niveauDifficulte"));
    putIf(a, "length", member(h, "duree"));
    a["themes"] = resourceThemes(h);
    // What the student hands in: "uploaded" exists only when the reply holds a submitted document,
    // so its presence tells whether there is one.
    Json ret{{"kind", intOr(h, "genreRendu", 0)}, {"canUpload", boolOr(h, "peuRendre")}};
    if (const Json* doc = at(h, {"documentRendu", "V"}))
      ret["uploaded"] = session.decodeAttachment(*doc);
    a["return"] = std::move(ret);
    putIf(a, "resourceID", at(h, {"cahierDeTextes", "V", "N"}));
    out.push_back(std::move(a));
  }
  return out;
}

// Expects a timetable item that already uses the record names ("startDate", "teacherNames"), not
// the server's keys. The contents stay empty, since resource() is what fetches them.
Json weekResourceFromItem(const Json& item) {
  const Json* resourceId = member(item, "lessonResourceID");
  Json r = Json::object();
  // A lesson without a diary resource still gets an id, built from its course: item "42" gives
  // "course-42". Such an id does not designate a resource, so check "hasResource" before passing
  // it to resource().
  r["id"] = resourceId ? asText(*resourceId).value_or("") : "course-" + textOr(item, "id");
  r["courseId"] = textOr(item, "id");
  r["weekNumber"] = intOr(item, "weekNumber", 0);
  r["startDate"] = valueOr(item, "startDate", nullptr);
  r["endDate"] = valueOr(item, "endDate", nullptr);
  if (const Json* s = member(item, "subject")) r["subject"] = *s;
  if (const Json* c = member(item, "backgroundColor")) r["backgroundColor"] = *c;
  r["teachers"] = valueOr(item, "teacherNames", Json::array());
  r["groups"] = valueOr(item, "groupNames", Json::array());
  r["classrooms"] = valueOr(item, "classrooms", Json::array());
  r["contents"] = Json::array();
  r["hasResource"] = resourceId != nullptr;
  return r;
}

// The navigation request goes first and its failure is swallowed, so it cannot by itself prevent
// the load. An exception from the sheet request is not caught.
Json teacherCahierLoad(ServiceSession& session, const std::string& courseId, long long week) {
  try {
    session.send(navigationRequest(kTabDiarySheet));
  } catch (const std::exception&) {
  }
  return diarySheetFromReply(session.send(diarySheetRequest(courseId, week)).data);
}

// Hands over the whole reply, because the report may sit outside its data section.
Json teacherCahierSave(ServiceSession& session, const Json& saveRequest) {
  return saveReportFromReply(session.send(diarySaveRequest(saveRequest)));
}

// The session serves twice: the request is sent first, as an argument, and the mapping then
// decodes the attachments with the same session. The reply stays alive until the mapping returns,
// which the reference from firstDiaryEntry requires.
Json resource(ServiceSession& session, const std::string& resourceId) {
  return diaryResourceFromReply(session,
                                session.send(diaryResourceRequest(resourceId, false)).data);
}

Json resourceAssignments(ServiceSession& session, const std::string& resourceId) {
  return assignmentsFromReply(session, session.send(diaryResourceRequest(resourceId, true)).data);
}

}  // namespace kavel::services
