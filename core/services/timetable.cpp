/*
 * Builds the weekly timetable request, turns the reply into a sorted record of lessons, outings
 * and detentions, and filters that record. timetableFromWeek sends and converts; parseTimetable is
 * a separate step that removes items in place, using the block positions and week numbers the
 * conversion stored. The same request also serves to collect a teacher's classes. Block arithmetic
 * is done in 128 bits and clamped, because positions and lengths come from the reply.
 */
#include "services/timetable.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>
#include <set>

namespace kavel::services {
namespace {
using namespace std::chrono;

// Rounds down where plain division rounds towards zero: -1 / 7 gives -1 here, not 0. Dates before
// the first Monday depend on this.
long long floorDiv(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

long long clampToLongLong(__int128 v) {
  constexpr long long kMin = std::numeric_limits<long long>::min();
  constexpr long long kMax = std::numeric_limits<long long>::max();
  return v < kMin ? kMin : v > kMax ? kMax : static_cast<long long>(v);
}

// "10h25" -> 10:25
std::optional<std::pair<int, int>> parseEnding(const std::string& text) {
  auto h = text.find('h');
  if (h == std::string::npos || h == 0 || h + 1 >= text.size()) return std::nullopt;
  try {
    size_t used = 0;
    int hours = std::stoi(text.substr(0, h), &used);
    // The digits must reach right up to the "h": for "10 h25" stoi stops at the space, and the
    // text is rejected.
    if (used != h) return std::nullopt;
    int minutes = std::stoi(text.substr(h + 1));
    return std::make_pair(hours, minutes);
  } catch (const std::exception&) {
    // stoi throws on text that is not a number or does not fit an int; endFromBlocks then falls
    // back to the start time.
    return std::nullopt;
  }
}

Json labelsOfKind(const Json& contents, long long kind) {
  Json out = Json::array();
  for (const auto& c : contents) {
    if (intOr(c, "G", -1) == kind) out.push_back(textOr(c, "L"));
  }
  return out;
}

bool carriesHoraire(const Json& c) {
  const Json* h = member(c, "estHoraire");
  // Once the member is found, any value except the boolean false counts as set, even 0 or a text.
  return h && !(h->is_boolean() && !h->get<bool>());
}

}  // namespace

// The week that starts on `firstMonday` is week 1. Day 6 gives 1 + 0 = 1 and day 7 gives 1 + 1 =
// 2; one second before the first Monday is day -1, hence week 0.
int translateToWeekNumber(CivilDateTime date, CivilDateTime firstMonday) {
  long long diff = (date - firstMonday).count();
  long long days = floorDiv(diff, 86400);
  return static_cast<int>(1 + floorDiv(days, 7));
}

// Finds the end time of the last block covered. With 10 blocks per day, place 23 and duree 2, the
// block of the day is 3 and the index 3 + 2 - 1 = 4, so `endings[4]` is used. When no usable
// ending is found, the result is `start` itself, an item of zero length.
CivilDateTime endFromBlocks(CivilDateTime start, long long place, long long duree,
                            const SessionFacts& facts) {
  const long long n = static_cast<long long>(facts.endings.size());
  // Wide arithmetic: a hostile `duree` must not overflow.
  const long long blockOfDay = facts.blocksPerDay > 0 ? place % facts.blocksPerDay : place;
  long long i = clampToLongLong(static_cast<__int128>(blockOfDay) + duree - 1);
  if (i >= n) {
    if (n < 2) return start;
    // An index past the table wraps modulo n - 1: with 10 endings, 12 becomes 3. The test above
    // keeps the divisor from being zero when there is a single ending.
    i = i % (n - 1);
  }
  // Place 0 with duree 0 gives index -1, which must not reach the table lookup.
  if (i < 0) return start;
  auto hm = parseEnding(facts.endings[static_cast<size_t>(i)]);
  if (!hm) return start;
  auto day = floor<days>(start);
  return day + hours{hm->first} + minutes{hm->second};
}

void putKeyed(Json& object, const std::string& key, const Json& value) {
  object[key] = value;
  std::string upper = key;
  if (!upper.empty())
    upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
  object[upper] = value;
}

PronoteRequest timetableRequest(const SessionFacts& facts, int week) {
  Json d = Json::object();
  d["estEDTAnnuel"] = false;
  d["estEDTPermanence"] = false;
  d["avecAbsencesEleve"] = false;
  d["avecRessourcesLibrePiedHoraire"] = false;
  d["avecAbsencesRessource"] = true;
  d["avecInfosPrefsGrille"] = true;
  d["avecConseilDeClasse"] = true;
  d["avecCoursSortiePeda"] = true;
  d["avecDisponibilites"] = true;
  d["avecRetenuesEleve"] = true;
  d["edt"] = Json{{"G", 16}, {"L", "Emploi du temps"}};
  putKeyed(d, "ressource", userResourceRef(facts));
  putKeyed(d, "numeroSemaine", week);
  return {"PageEmploiDuTemps", std::move(d), kTabTimetable};
}

// Fills the fields shared by all kinds first, then those of the kind found. Outings and detentions
// return early, so they carry no `kind`, `status` or `canceled`; code that reads these must check
// `is` or supply a default.
Json timetableItem(const Json& entry, const SessionFacts& facts) {
  const Json* startV = at(entry, {"DateDuCours", "V"});
  CivilDateTime start = decodeDate(startV ? *startV : Json());
  long long place = intOr(entry, "place");
  long long duree = intOr(entry, "duree");
  CivilDateTime end;
  const Json* endV = at(entry, {"DateDuCoursFin", "V"});
  // An end date given by the server takes precedence; the block computation is only the fallback.
  if (endV && endV->is_string()) {
    end = decodeDate(*endV);
  } else {
    end = endFromBlocks(start, place, duree, facts);
  }
  const Json contents = listOfV(entry, "ListeContenus");

  Json item = Json::object();
  const bool outing = boolOr(entry, "estSortiePedagogique");
  // The mere presence of `estRetenue` makes a detention, whatever its value, but an outing takes
  // priority.
  const bool detention = !outing && entry.is_object() && entry.contains("estRetenue");
  item["is"] = outing ? "activity" : detention ? "detention" : "lesson";
  item["id"] = textOr(entry, "N");
  if (const Json* c = member(entry, "CouleurFond")) item["backgroundColor"] = *c;
  if (const Json* m = member(entry, "memo")) item["notes"] = *m;
  item["startDate"] = dateTimeJson(start);
  item["endDate"] = dateTimeJson(end);
  item["blockLength"] = duree;
  item["blockPosition"] = place;
  item["weekNumber"] = translateToWeekNumber(start, facts.firstMonday);

  if (outing) {
    if (const Json* v = member(entry, "motif")) item["title"] = *v;
    if (const Json* v = member(entry, "accompagnateurs")) item["attendants"] = *v;
    if (const Json* v = member(entry, "strGenreRess")) item["resourceTypeName"] = *v;
    if (const Json* v = member(entry, "strRess")) item["resourceValue"] = *v;
    return item;
  }
  if (detention) {
    Json others = Json::array();
    for (const auto& c : contents) {
      // The entry flagged with `estHoraire` becomes the title and is kept out of `others`, so it
      // cannot appear among the names as well. If several are flagged, the last one gives the
      // title.
      if (carriesHoraire(c)) {
        item["title"] = textOr(c, "L");
      } else {
        others.push_back(c);
      }
    }
    item["teacherNames"] = labelsOfKind(others, 3);
    item["personalNames"] = labelsOfKind(others, 34);
    item["classrooms"] = labelsOfKind(others, 17);
    return item;
  }

  item["kind"] = intOr(entry, "G");
  if (const Json* s = member(entry, "Statut")) item["status"] = *s;
  item["canceled"] = boolOr(entry, "estAnnule");
  item["exempted"] = boolOr(entry, "dispenseEleve");
  const Json* diaryV = at(entry, {"cahierDeTextes", "V"});
  item["test"] = diaryV ? boolOr(*diaryV, "estDevoir") : false;
  Json visios = Json::array();
  for (const auto& v : listOfV(entry, "listeVisios")) visios.push_back(textOr(v, "url"));
  item["virtualClassrooms"] = visios;
  const Json* subject = nullptr;
  // There is no break, so the last content of kind 16 wins. `subject` points into `contents`,
  // which must stay alive and unchanged until it has been read.
  for (const auto& c : contents)
    if (intOr(c, "G", -1) == 16) subject = &c;
  if (subject) {
    item["subject"] = Json{{"id", textOr(*subject, "N")},
                           {"name", textOr(*subject, "L")},
                           {"inGroups", boolOr(*subject, "estServiceGroupe")}};
  }
  item["teacherNames"] = labelsOfKind(contents, 3);
  item["personalNames"] = labelsOfKind(contents, 34);
  item["classrooms"] = labelsOfKind(contents, 17);
  Json groups = Json::array();
  for (const auto& c : contents) {
    auto g = intOr(c, "G", -1);
    if (g == 1 || g == 2) groups.push_back(textOr(c, "L"));
  }
  item["groupNames"] = groups;
  if (boolOr(entry, "AvecCdT") && diaryV) {
    if (auto id = asText(diaryV->is_object() && diaryV->contains("N") ? (*diaryV)["N"] : Json()))
      item["lessonResourceID"] = *id;
  }
  return item;
}

Json timetableRecord(const Json& data, const SessionFacts& facts) {
  Json classes = Json::array();
  for (const auto& entry : listOf(data, "ListeCours"))
    classes.push_back(timetableItem(entry, facts));
  // The stable sort keeps the reply's order for items with the same start. The comparison
  // dereferences without a check, relying on timetableItem having written each `startDate` with
  // dateTimeJson.
  std::stable_sort(classes.begin(), classes.end(), [](const Json& a, const Json& b) {
    return *asDateTime(a["startDate"]) < *asDateTime(b["startDate"]);
  });
  Json record = Json::object();
  if (data.is_object() && data.contains("absences")) record["absences"] = data["absences"];
  record["withCanceledClasses"] = boolOr(data, "avecCoursAnnule", true);
  record["classes"] = std::move(classes);
  return record;
}

Json timetableFromWeek(ServiceSession& session, int week) {
  auto reply = session.send(timetableRequest(session.facts(), week));
  return timetableRecord(reply.data, session.facts());
}

namespace {
bool isLesson(const Json& item) { return item.value("is", "") == "lesson"; }
bool isCanceledLesson(const Json& item) { return isLesson(item) && boolOr(item, "canceled"); }

// Block ranges already taken in one week: first block -> {last block, item}. Ranges never
// overlap. Kept as ranges rather than block by block, so that an item with a huge `duree`
// (and no PlacesParJour to cut it at the end of its day) costs one entry, not one per block.
using TakenRanges = std::map<long long, std::pair<long long, size_t>>;

// Last block of an item: its length from its first block, cut at the end of its day.
long long lastBlock(long long first, long long length, int blocksPerDay) {
  // A length of 0 gives last = first - 1, an empty range that superpositionPass skips.
  long long last = clampToLongLong(static_cast<__int128>(first) + length - 1);
  if (blocksPerDay > 0) {
    // The cut falls on the last block of the day that holds `first`: with 10 blocks per day, first
    // 23 and length 20, the range would end at 42 but stops at 2 * 10 + 10 - 1 = 29.
    const __int128 dayLast =
        static_cast<__int128>(floorDiv(first, blocksPerDay)) * blocksPerDay + blocksPerDay - 1;
    last = std::min(last, clampToLongLong(dayLast));
  }
  return last;
}

// The first taken range that overlaps [first, last], or end().
TakenRanges::iterator firstOverlap(TakenRanges& taken, long long first, long long last) {
  // upper_bound finds the first range starting after `first`. As ranges are disjoint, only the one
  // just before it can still cover `first`; if that one does not, the next range overlaps only
  // when it starts by `last`.
  auto it = taken.upper_bound(first);
  if (it != taken.begin()) {
    auto before = std::prev(it);
    if (before->second.first >= first) return before;
  }
  return it != taken.end() && it->first <= last ? it : taken.end();
}

// One superposition pass; hides at most one canceled lesson and says whether it did. Each
// item takes its blocks up to the first one already taken; there, the items on its blocks
// (itself first, then by block) form a group, and a canceled lesson superposed on another
// item is hidden.
bool superpositionPass(const Json& items, std::vector<bool>& hidden, int blocksPerDay) {
  // Block positions start over each week, so each week has its own ranges. They are rebuilt on
  // each pass, which frees the blocks of items hidden by an earlier one.
  std::map<long long, TakenRanges> weeks;
  for (size_t idx = 0; idx < items.size(); ++idx) {
    if (hidden[idx]) continue;
    const Json& item = items[idx];
    const long long first = intOr(item, "blockPosition");
    const long long last = lastBlock(first, intOr(item, "blockLength"), blocksPerDay);
    if (last < first) continue;
    TakenRanges& taken = weeks[intOr(item, "weekNumber")];
    auto overlap = firstOverlap(taken, first, last);
    if (overlap == taken.end()) {
      taken[first] = {last, idx};
      continue;
    }
    const long long firstTaken = std::max(overlap->first, first);
    // An item on blocks 2 to 5 that meets a range 4 to 6 takes only 2 and 3. If the range already
    // covers block 2, the item takes nothing, and the stored ranges stay disjoint.
    if (firstTaken > first) taken[first] = {firstTaken - 1, idx};
    std::vector<size_t> group{idx};
    // When the item has just taken blocks, this walk begins at its own range; the search in
    // `group` keeps it from being listed twice.
    for (auto it = firstOverlap(taken, first, last); it != taken.end() && it->first <= last; ++it)
      if (std::find(group.begin(), group.end(), it->second.second) == group.end())
        group.push_back(it->second.second);
    bool hasOther = false, hasCanceled = false;
    // The conditional picks which flag to set. A group made up only of canceled lessons leaves
    // hasOther false, so nothing in it is hidden.
    for (size_t g : group) (isCanceledLesson(items[g]) ? hasCanceled : hasOther) = true;
    if (hasOther && hasCanceled) {
      for (size_t g : group) {
        if (isCanceledLesson(items[g])) {
          // Stops at the first canceled lesson, the current item before the others. The pass
          // cannot go on, because the hidden lesson may still hold ranges in `taken`.
          hidden[g] = true;
          return true;
        }
      }
    }
  }
  return false;
}
}  // namespace

// Replaces `record["classes"]` with the items that remain, so what is removed cannot be brought
// back by a second call with other options. A value set in `options.withCanceledClasses` overrides
// the one in the record.
void parseTimetable(const SessionFacts& facts, Json& record, const ParseTimetableOptions& options) {
  Json& items = record["classes"];
  if (!items.is_array()) items = Json::array();
  const bool withCanceled =
      options.withCanceledClasses.value_or(boolOr(record, "withCanceledClasses", true));
  std::vector<bool> hidden(items.size(), false);
  for (size_t i = 0; i < items.size(); ++i) {
    const Json& item = items[i];
    if (!withCanceled && isCanceledLesson(item)) hidden[i] = true;
    if (!options.withPlannedClasses && !hidden[i] && isLesson(item) && !boolOr(item, "canceled")) {
      auto kind = intOr(item, "kind");
      if (kind == 0 || kind == 3 || kind == 4) hidden[i] = true;
    }
  }
  // With canceled lessons excluded, the loop above has already hidden them all, so there is no
  // superposition left to resolve.
  if (withCanceled && !options.withSuperposedCanceledClasses) {
    // Each pass that returns true has hidden one more item, and hidden items are skipped, so the
    // loop ends after at most items.size() + 1 passes.
    while (superpositionPass(items, hidden, facts.blocksPerDay)) {
    }
  }
  Json kept = Json::array();
  // Items are moved out only now, since `hidden` and the passes refer to them by index.
  for (size_t i = 0; i < items.size(); ++i)
    if (!hidden[i]) kept.push_back(std::move(items[i]));
  items = std::move(kept);
}

Json classesFromTimetableReply(const Json& data) {
  Json out = Json::array();
  std::set<std::string> seen;
  for (const auto& entry : listOf(data, "ListeCours")) {
    for (const auto& c : listOfV(entry, "ListeContenus")) {
      auto g = intOr(c, "G", -1);
      if (g != 1 && g != 2) continue;
      std::string id = textOr(c, "N"), name = textOr(c, "L");
      // The order of the tests matters: an id is recorded as seen only when its name is present,
      // so a nameless entry does not block a later one with the same id. Among complete entries
      // the first one wins.
      if (id.empty() || name.empty() || !seen.insert(id).second) continue;
      out.push_back(Json{{"id", id}, {"name", name}, {"kind", g}});
    }
  }
  return out;
}

// Sees only the classes that appear in the week containing `now`; a week without courses gives an
// empty list.
Json teacherClassesFromTimetable(ServiceSession& session, CivilDateTime now) {
  int week = translateToWeekNumber(now, session.facts().firstMonday);
  auto reply = session.send(timetableRequest(session.facts(), week));
  return classesFromTimetableReply(reply.data);
}

// Missing members get a default, so the reference has all three keys even when `userResource` is
// empty.
Json userResourceRef(const SessionFacts& facts) {
  const Json& r = facts.userResource;
  Json ref = Json::object();
  ref["G"] = r.contains("G") ? r["G"] : Json(0);
  ref["L"] = r.contains("L") ? r["L"] : Json("");
  ref["N"] = r.contains("N") ? r["N"] : Json("");
  return ref;
}

Json periodRef(const Period& period) {
  Json ref = Json::object();
  ref["N"] = period.id;
  ref["G"] = period.kind;
  ref["L"] = period.name;
  return ref;
}

}  // namespace kavel::services
