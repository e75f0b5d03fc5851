/*
 * Builds the messaging requests, turns their replies into records and keeps the discussion cache
 * up to date. Building and reading are separate functions, and those at the end join them through
 * the session. Listing replaces the ordered list and merges into the records kept by id, while
 * reading messages stores them inside the discussion's own record. Sending depends on those stored
 * messages for its button and default reply id, then reads the list and the messages again. No
 * lock is taken here, so callers sharing a cache must hold its mutex.
 */
#include "services/messaging.h"

#include <algorithm>
#include <atomic>
#include <regex>
#include <set>

#include "pronote/errors.h"
#include "services/values.h"

namespace kavel::services {
namespace {
using namespace std::chrono;

// The text is the same in both forms; only the typed wrapper is added when the session uses the
// advanced editor.
Json richOrPlain(const SessionFacts& facts, const std::string& content) {
  if (facts.advancedDiscussionEditor) return Json{{"_T", 21}, {"V", content}};
  return content;
}

std::string textAt(const Json& object, std::initializer_list<std::string_view> path) {
  const Json* v = at(object, path);
  return v ? asText(*v).value_or("") : "";
}

// Any hint other than these two, even a missing one, gives 4.
int personKind(const Json& message, std::string_view hintKey) {
  std::string hint = textOr(message, hintKey);
  if (hint == "Professeur") return 3;
  if (hint == "Personnel") return 34;
  return 4;
}

// An HTML message holds its text one level deeper, under "V", while a plain one is the text
// itself. Missing content becomes an empty text, so the record still has a content member.
Json contentOf(const Json& message) {
  const Json* c = member(message, "contenu");
  if (!c) return "";
  if (boolOr(message, "estHTML")) {
    const Json* v = member(*c, "V");
    return v ? *v : Json("");
  }
  return *c;
}

Json readMessage(ServiceSession& session, const Json& m) {
  Json out = Json::object();
  out["id"] = textOr(m, "N");
  out["content"] = contentOf(m);
  const Json* date = at(m, {"date", "V"});
  out["creationDate"] = dateTimeJson(decodeDate(date ? *date : Json()));
  // "Moi" on the left marks the user's own message, which gets no author member at all. A missing
  // left name still gives an author, with an empty name.
  const Json* left = member(m, "public_gauche");
  if (!(left && left->is_string() && left->get<std::string>() == "Moi")) {
    out["author"] =
        Json{{"name", textOr(m, "public_gauche")}, {"kind", personKind(m, "hint_gauche")}};
  }
  // The test differs from the one for the author: without a right-hand name there is no receiver
  // member.
  const Json* right = member(m, "public_droite");
  if (right && right->is_string() && right->get<std::string>() != "Moi") {
    out["receiver"] = Json{{"name", *right}, {"kind", personKind(m, "hint_droite")}};
  }
  out["partialVisibility"] = boolOr(m, "estUnAparte");
  // One is added to the reply's count, so an nbPublic of 3 gives 4, and a missing one counts as 1
  // and gives 2.
  out["amountOfRecipients"] = intOr(m, "nbPublic", 1) + 1;
  Json files = Json::array();
  for (const auto& f : listOfV(m, "listeDocumentsJoints"))
    files.push_back(session.decodeAttachment(f));
  out["files"] = std::move(files);
  return out;
}

Json labelRecord(const Json& l) {
  return Json{{"id", textOr(l, "N")}, {"name", textOr(l, "L")}, {"kind", intOr(l, "G")}};
}
}  // namespace

// Gives -1001, then -1002 and so on. The counter is atomic and shared by the whole process, so two
// accounts or threads never draw the same number.
long long nextNewRecordId() {
  static std::atomic<long long> next{-1001};
  return next.fetch_sub(1);
}

// Tries three forms in turn: a time with an optional weekday, a date with its year, then a day and
// month. It throws if none is found. The missing parts are filled in from `now`.
CivilDateTime discussionDateFromLabel(const std::string& fullLabel, CivilDateTime now) {
  // Real labels are a few words ("mercredi 14h05"). The regular expressions below recurse once
  // per character and scan from every position, so a label stuffed with megabytes would cost
  // the stack and the processor: only its beginning is read.
  constexpr std::size_t kLongestLabel = 64;
  const std::string label = fullLabel.substr(0, kLongestLabel);
  static const std::regex timeForm(
      R"((?:(lundi|mardi|mercredi|jeudi|vendredi|samedi|dimanche)\s+)?(\d{1,2})h(\d{2}))",
      std::regex::icase);
  static const std::regex fullDate(R"((\d{1,2})/(\d{1,2})/(\d{2,4}))");
  static const std::regex dayMonth(R"((\d{1,2})/(\d{1,2}))");
  // Sunday comes first to match weekday::c_encoding(), where it is 0, because positions in this
  // table are subtracted from that number below.
  static const char* weekdays[] = {"dimanche", "lundi",    "mardi", "mercredi",
                                   "jeudi",    "vendredi", "samedi"};
  const local_days today = floor<days>(now);
  std::smatch m;
  if (std::regex_search(label, m, timeForm)) {
    // A label with only a time, such as "14h05", means today.
    local_days day = today;
    if (m[1].matched) {
      std::string name = m[1].str();
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return std::tolower(c); });
      int wanted =
          int(std::find(std::begin(weekdays), std::end(weekdays), name) - std::begin(weekdays));
      int current = int(weekday{today}.c_encoding());
      day += days{wanted - current};
    }
    return day + hours{std::stoi(m[2].str())} + minutes{std::stoi(m[3].str())};
  }
  auto dateOf = [](int y, int mo, int d) {
    return local_days{year{y} / month{unsigned(mo)} / day{unsigned(d)}} + seconds{0};
  };
  // Has to be tried before the day and month form, which would also match the start of
  // "05/01/2026" and lose the year.
  if (std::regex_search(label, m, fullDate)) {
    int y = std::stoi(m[3].str());
    // Two-digit years belong to this century: "05/01/26" gives 2026.
    if (y < 100) y += 2000;
    return dateOf(y, std::stoi(m[2].str()), std::stoi(m[1].str()));
  }
  if (std::regex_search(label, m, dayMonth)) {
    int y = int(year_month_day{today}.year());
    auto date = dateOf(y, std::stoi(m[2].str()), std::stoi(m[1].str()));
    // The limit is three days in milliseconds (3 x 86,400,000). Read on 5 January 2026, "20/12"
    // would lie far ahead in 2026 and so becomes 20 December 2025, while "07/01" is within the
    // limit and stays in 2026.
    if (date - now > milliseconds{259200000})
      date = dateOf(y - 1, std::stoi(m[2].str()), std::stoi(m[1].str()));
    return date;
  }
  throw Error("Error",
              "Couldn't convert this label to a date, please open an issue with the label to "
              "improve this function.");
}

PronoteRequest discussionsRequest() {
  Json d = Json::object();
  d["avecLu"] = true;
  d["avecMessage"] = true;
  d["possessionMessageDiscussionUnique"] = nullptr;
  return {"ListeMessagerie", std::move(d), kTabDiscussions};
}

PronoteRequest discussionMessagesRequest(const Json& discussion, bool markAsRead) {
  Json d = Json::object();
  // A discussion read without possessions sends none, rather than a null list.
  if (const Json* possessions = member(discussion, "possessions"))
    d["listePossessionsMessages"] = *possessions;
  d["marquerCommeLu"] = markAsRead;
  d["nbMessagesVus"] = 0;
  return {"ListeMessages", std::move(d), kTabDiscussions};
}

// `button` decides which send action is used and `replyTo` names the message being answered.
// `draftId` should come from nextNewRecordId(), so that each new message has its own temporary
// number.
PronoteRequest replyRequest(const SessionFacts& facts, const std::string& content, int button,
                            long long draftId, const std::string& replyTo) {
  Json d = Json::object();
  d["contenu"] = richOrPlain(facts, content);
  d["bouton"] = Json{{"N", 0}, {"G", button}};
  d["brouillon"] = Json{{"N", draftId}, {"E", 1}};
  d["genreDiscussion"] = 0;
  d["messagePourReponse"] = Json{{"G", 0}, {"N", replyTo}};
  d["listeFichiers"] = Json::array();
  return {"SaisieMessage", std::move(d), kTabDiscussions};
}

PronoteRequest newDiscussionRequest(const SessionFacts& facts, const std::string& subject,
                                    const std::string& content, const Json& recipients) {
  Json d = Json::object();
  d["contenu"] = richOrPlain(facts, content);
  d["objet"] = subject;
  d["estCreationCarnetLiaison"] = false;
  d["listeFichiers"] = Json::array();
  Json list = Json::array();
  // Only kind and id are sent, and a missing one goes out as null. Names and subjects in the
  // recipient records are ignored.
  for (const auto& r : recipients) {
    Json ref = Json::object();
    ref["E"] = 2;
    ref["G"] = r.contains("kind") ? r["kind"] : Json(nullptr);
    ref["N"] = r.contains("id") ? r["id"] : Json(nullptr);
    list.push_back(std::move(ref));
  }
  d["listeDestinataires"] = std::move(list);
  return {"SaisieMessage", std::move(d), kTabDiscussions};
}

// Kind 3 has a request of its own, and its reply uses another list name and layout. The same kind
// must therefore be given to recipientsFromReply. Other kinds are sent as a one-element set
// written as text, so 4 becomes "[4]".
PronoteRequest recipientsRequest(const SessionFacts& facts, int kind) {
  Json d = Json::object();
  if (kind == 3) {
    d["filtreElement"] = userResourceRef(facts);
    d["onglet"] = Json{{"N", 0}, {"G", 3}};
    return {"ListeRessourcesPourCommunication", std::move(d), kTabDiscussions};
  }
  d["genres"] = Json{{"_T", 26}, {"V", "[" + std::to_string(kind) + "]"}};
  d["pourMessagerie"] = true;
  return {"ListePublics", std::move(d), kTabDiscussions};
}

Json discussionsFromReply(const Json& data, CivilDateTime now) {
  // Labels are read first because each discussion's folder references are looked up in them below.
  Json labels = Json::array();
  for (const auto& l : listOfV(data, "listeEtiquettes")) labels.push_back(labelRecord(l));
  Json items = Json::array();
  for (const auto& e : listOfV(data, "listeMessagerie")) {
    const Json* id = at(e, {"messagePourParticipants", "V", "N"});
    long long depth = intOr(e, "profondeur", 0);
    // Keeps top-level discussions only. Entries without a participants' message id are skipped, as
    // that id is the key of the cache, and a missing depth counts as 0.
    if (!boolOr(e, "estUneDiscussion") || !id || depth != 0) continue;
    Json d = Json::object();
    if (const Json* c = member(e, "initiateur")) d["creator"] = *c;
    d["date"] = dateTimeJson(discussionDateFromLabel(textOr(e, "libelleDate"), now));
    if (const Json* p = member(e, "public")) d["recipientName"] = *p;
    d["participantsMessageID"] = asText(*id).value_or("");
    const Json* possessions = at(e, {"listePossessionsMessages", "V"});
    d["possessions"] = possessions ? *possessions : Json(nullptr);
    d["numberOfDrafts"] = intOr(e, "nbBrouillons");
    d["subject"] = textOr(e, "objet");
    d["numberOfMessages"] = intOr(e, "nombreMessages");
    d["numberOfMessagesUnread"] = intOr(e, "nbNonLus");
    d["closed"] = boolOr(e, "ferme");
    Json folders = Json::array();
    for (const auto& ref : listOfV(e, "listeEtiquettes")) {
      const std::string wanted = textOr(ref, "N");
      // The full label record is copied into the discussion. A reference to a label absent from
      // the reply is left out.
      for (const auto& l : labels)
        if (l["id"] == wanted) {
          folders.push_back(l);
          break;
        }
    }
    d["folders"] = std::move(folders);
    items.push_back(std::move(d));
  }
  return Json{{"folders", std::move(labels)}, {"items", std::move(items)}};
}

Json messageListFromReply(ServiceSession& session, const Json& data) {
  Json sents = Json::array();
  Json drafts = Json::array();
  for (const auto& m : listOfV(data, "listeMessages")) {
    // Drafts go into a list of their own and skip the rest of the loop, so they take no part in
    // the sorting or in reply links.
    if (boolOr(m, "brouillon")) {
      drafts.push_back(Json{{"possessionID", textAt(m, {"possessionMessage", "V", "N"})},
                            {"replyMessageID", textAt(m, {"messageSource", "V", "N"})},
                            {"content", contentOf(m)},
                            {"isHTML", boolOr(m, "estHTML")}});
      continue;
    }
    Json message = readMessage(session, m);
    // Messages quoted as context are read the same way, but get no reply links or nested context
    // of their own.
    Json transferred = Json::array();
    for (const auto& t : listOfV(m, "listeMessagesPourContexte"))
      transferred.push_back(readMessage(session, t));
    message["transferredMessages"] = std::move(transferred);
    // A message that answers none has no replyMessageID at all (not an empty text).
    if (const Json* source = at(m, {"messageSource", "V", "N"})) {
      const std::string replyId = asText(*source).value_or("");
      message["replyMessageID"] = replyId;
      // Looks only among messages already read, in the order of the reply, so a source that comes
      // later leaves just the replyMessageID. The source is copied in, together with any
      // replyingTo it already has.
      for (const auto& earlier : sents)
        if (earlier["id"] == replyId) {
          message["replyingTo"] = earlier;
          break;
        }
    }
    sents.push_back(std::move(message));
  }
  // Puts the newest first, and messages with the same time keep the reply's order. It runs after
  // the loop because the links above depend on the original order.
  std::stable_sort(sents.begin(), sents.end(), [](const Json& a, const Json& b) {
    return *asDateTime(a["creationDate"]) > *asDateTime(b["creationDate"]);
  });
  // Serves twice: the pending draft below answers this message, and so does a send that names no
  // other.
  const std::string defaultReply = textAt(data, {"messagePourReponse", "V", "N"});
  if (const Json* pending = member(data, "brouillon")) {
    const Json& v = unwrapped(*pending);
    drafts.push_back(Json{{"possessionID", textOr(v, "N")},
                          {"replyMessageID", defaultReply},
                          {"content", contentOf(v)},
                          {"isHTML", boolOr(v, "estHTML")}});
  }
  Json list = Json::object();
  list["sents"] = std::move(sents);
  list["drafts"] = std::move(drafts);
  list["defaultReplyMessageID"] = defaultReply;
  std::optional<long long> action;
  for (const auto& b : listOfV(data, "listeBoutons")) {
    // This rfind form is a prefix test, and the first matching button wins. Without one, the
    // record has no sendAction and discussionSendMessage refuses to send.
    if (textOr(b, "L").rfind("Envoyer", 0) == 0) {
      action = intOr(b, "G");
      break;
    }
  }
  if (action) list["sendAction"] = *action;
  // Actions 3 and 4 are the two that discussionSendMessage can swap for a variant including
  // students and parents.
  list["canIncludeStudentsAndParents"] = action && (*action == 3 || *action == 4);
  return list;
}

Json recipientsFromReply(const Json& data, int kind) {
  Json out = Json::array();
  if (kind == 3) {
    for (const auto& e : listOfV(data, "listeRessourcesPourCommunication")) {
      Json r = Json::object();
      r["id"] = textOr(e, "N");
      r["name"] = textOr(e, "L");
      r["kind"] = intOr(e, "G", kind);
      r["isPrincipal"] = boolOr(e, "estPrincipal");
      // Subjects and their sub-subjects arrive in one flat list. Each main subject gathers the
      // entries whose libelleMatiere equals its name, so the match is by label and not by id.
      const Json resources = listOf(e, "listeRessources");
      Json subjects = Json::array();
      for (const auto& s : resources) {
        if (boolOr(s, "estUneSousMatiere")) continue;
        Json subject{{"id", textOr(s, "N")}, {"name", textOr(s, "L")}, {"sub", Json::array()}};
        for (const auto& sub : resources)
          if (boolOr(sub, "estUneSousMatiere") && textOr(sub, "libelleMatiere") == subject["name"])
            subject["sub"].push_back(Json{{"id", textOr(sub, "N")},
                                          {"name", textOr(sub, "L")},
                                          {"from", textOr(sub, "libelleMatiere")}});
        subjects.push_back(std::move(subject));
      }
      r["subjects"] = std::move(subjects);
      if (const Json* f = at(e, {"fonction", "V"}))
        r["function"] = Json{{"id", textOr(*f, "N")}, {"name", textOr(*f, "L")}};
      out.push_back(std::move(r));
    }
    return out;
  }
  for (const auto& e : listOfV(data, "listePublics")) {
    Json r = Json::object();
    r["id"] = textOr(e, "N");
    r["name"] = textOr(e, "L");
    r["kind"] = intOr(e, "G", kind);
    r["isPrincipal"] = boolOr(e, "estProfPrincipal");
    r["subjects"] = Json::array();
    if (member(e, "fonction"))
      r["function"] = Json{{"id", textAt(e, {"fonction", "V", "N"})},
                           {"name", textAt(e, {"fonction", "V", "L"})}};
    const Json classes = listOfV(e, "classes");
    // Only the first class is kept, and a recipient without classes gets no className member.
    if (!classes.empty()) r["className"] = textOr(classes[0], "L");
    out.push_back(std::move(r));
  }
  return out;
}

Json discussions(ServiceSession& session, DiscussionCache& cache, CivilDateTime now) {
  // Request and reading both finish before the cache is touched, so a failure in either leaves the
  // earlier list and records as they were.
  Json read = discussionsFromReply(session.send(discussionsRequest()).data, now);
  std::vector<std::shared_ptr<Json>> list;
  std::set<std::string> listed;
  for (auto& record : read["items"]) {
    auto fresh = std::make_shared<Json>(record);
    const std::string id = record["participantsMessageID"];
    listed.insert(id);
    auto known = cache.byId.find(id);
    if (known != cache.byId.end()) {
      // A known record is updated member by member, not replaced, so pointers to it stay current
      // and its loaded messages survive. cache.list still receives the fresh record, so list and
      // map then hold two objects, and messages loaded through one aren't visible through the
      // other.
      for (auto it = fresh->begin(); it != fresh->end(); ++it)
        (*known->second)[it.key()] = it.value();
    } else {
      cache.byId[id] = fresh;
    }
    list.push_back(std::move(fresh));
  }
  cache.list = std::move(list);
  // Forgets the discussions missing from this reply, so they can no longer be found by id. Code
  // still holding a shared pointer keeps its record alive.
  std::erase_if(cache.byId, [&](const auto& entry) { return !listed.count(entry.first); });
  Json items = Json::array();
  for (const auto& d : cache.list) items.push_back(*d);
  return Json{{"folders", read["folders"]}, {"items", std::move(items)}};
}

// Besides returning the messages, it stores them in `discussion`, replacing any earlier ones. This
// is what makes a later discussionSendMessage possible.
Json discussionMessages(ServiceSession& session, Json& discussion, bool markAsRead) {
  auto reply = session.send(discussionMessagesRequest(discussion, markAsRead));
  Json list = messageListFromReply(session, reply.data);
  discussion["messages"] = list;
  return list;
}

void discussionSendMessage(ServiceSession& session, DiscussionCache& cache,
                           const std::shared_ptr<Json>& discussion, const std::string& content,
                           bool includeStudentsAndParents, std::optional<std::string> replyTo,
                           CivilDateTime now) {
  // The messages must have been loaded before sending, and they must contain a send action. Both
  // checks come before the request, so nothing is sent when either fails.
  const Json* messages = member(*discussion, "messages");
  if (!messages) throw pronote::errors::discussionMessagesMissing();
  const Json* action = member(*messages, "sendAction");
  if (!action) throw pronote::errors::discussionAction();
  int button = action->get<int>();
  // Including students and parents turns action 3 into 1 and 4 into 2. Any other action is sent as
  // it is, and the flag then has no effect.
  if (includeStudentsAndParents && button == 3) button = 1;
  if (includeStudentsAndParents && button == 4) button = 2;
  const std::string answered = replyTo.value_or(textOr(*messages, "defaultReplyMessageID"));
  session.send(replyRequest(session.facts(), content, button, nextNewRecordId(), answered));
  // The list comes first because it updates the record kept by id, including the possessions that
  // the next request sends. Both reads follow the send, so an exception from them doesn't mean the
  // message wasn't sent.
  discussions(session, cache, now);
  discussionMessages(session, *discussion, false);
}

Json newDiscussionRecipients(ServiceSession& session, int kind) {
  return recipientsFromReply(session.send(recipientsRequest(session.facts(), kind)).data, kind);
}

// The cache isn't refreshed here, so the new discussion can appear in it only after the next call
// to discussions().
void newDiscussion(ServiceSession& session, const std::string& subject, const std::string& content,
                   const Json& recipients) {
  session.send(newDiscussionRequest(session.facts(), subject, content, recipients));
}

}  // namespace kavel::services
