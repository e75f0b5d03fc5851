/*
 * Answers the messaging calls from discussions held in memory, one set for each account. A call
 * looks up its account's MessagingState, which is filled with sample discussions on first use,
 * locks it, and runs a handler that reads or changes it and returns JSON. One mutex guards the map
 * of accounts during lookup and seeding; another guards each account's state while its handler
 * runs. Sent messages go into the same Discussion records that the list and message replies are
 * built from, so the next read shows them.
 */
#include "sim/messaging_functions.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "sim/roster.h"
#include "sim/typed_values.h"

namespace kavel::sim {
namespace {
using namespace std::chrono;

// A moment of the school's clock: the day and the seconds since its midnight.
struct Moment {
  sys_days day;
  // From 0 to 86399. minutes() drops the rest, so code that prints a time adds `seconds % 60`
  // itself.
  int seconds = 0;
  int minutes() const { return seconds / 60; }
};

// No time zone is applied: days and times are those of UTC. floor() rounds down, so the seconds
// are never negative.
Moment momentOf(sys_seconds t) {
  const sys_days day = floor<days>(t);
  return {day, int((t - day).count())};
}

std::string dayText(sys_days d) {
  year_month_day ymd{d};
  // Room for the ten characters of "02/09/2025" and the terminator.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", unsigned(ymd.day()), unsigned(ymd.month()),
                int(ymd.year()));
  return buf;
}
// `seconds` are those within the minute, not of the day. 17 * 60 + 40 gives "17:40:00".
std::string dateTimeText(sys_days d, int minutesOfDay, int seconds = 0) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s %02d:%02d:%02d", dayText(d).c_str(), minutesOfDay / 60,
                minutesOfDay % 60, seconds);
  return buf;
}
// Pronote's date label of a discussion active today ("8h15") or on an earlier day ("12/03").
std::string timeLabel(int minutesOfDay) {
  // The hour has no leading zero but the minutes do: 485 gives "8h05".
  return std::to_string(minutesOfDay / 60) + "h" + (minutesOfDay % 60 < 10 ? "0" : "") +
         std::to_string(minutesOfDay % 60);
}
std::string dayLabel(sys_days d) { return dayText(d).substr(0, 5); }

// One discussion as the school keeps it (the list and the messages replies are made from it).
struct Discussion {
  // The label is display text only; the order of the list comes from the vector, not from these
  // dates.
  std::string id, subject, dateLabel;
  std::string creator;   // initiateur: empty when the teacher started it
  std::string audience;  // public
  // Oldest first and never empty: discussionMessages() takes the last one as the message to reply
  // to.
  Json messages = Json::array();
  // Kept apart so that drafts do not count as messages and are not offered as the one to answer.
  Json drafts = Json::array();
  int button = 0;  // kind of the "Envoyer" button; 0: the teacher cannot write here
  int unread = 0;
  std::vector<std::string> labels;
};

// The remaining members keep their defaults, so a discussion cannot be answered until the caller
// sets `button`.
Discussion discussion(std::string id, std::string subject, std::string dateLabel,
                      std::string creator, std::string audience) {
  Discussion d;
  d.id = std::move(id);
  d.subject = std::move(subject);
  d.dateLabel = std::move(dateLabel);
  d.creator = std::move(creator);
  d.audience = std::move(audience);
  return d;
}

// An identifier other than those of 3A and 4B1 reads as "4B".
std::string classLabel(const std::string& classId) {
  return classId == kClass3A ? "3A" : classId == kClass4B1 ? "4B1" : "4B";
}

struct Person {
  std::string name, hint;  // hint: "Professeur", "Personnel", ...
};
// The empty hint makes message() leave out `hint_gauche` for the teacher's own messages.
const Person kMe{"Moi", ""};

Json message(const std::string& id, const std::string& content, const std::string& date,
             const Person& from, const std::string& to, const std::string& source) {
  // `source` is the identifier of the message being answered. Empty optional parts are left out
  // instead of being sent as empty text. saveMessage() overwrites the count of 1 for new
  // discussions.
  Json m = Json{{"N", id},
                {"contenu", content},
                {"date", typed(7, date)},
                {"public_gauche", from.name},
                {"public_droite", to},
                {"nbPublic", 1}};
  if (!from.hint.empty()) m["hint_gauche"] = from.hint;
  if (!source.empty()) m["messageSource"] = typed(24, Json{{"N", source}});
  return m;
}

struct MessagingState {
  // Guards all members below. The functions that take a MessagingState do not lock it themselves;
  // the wrapper in registerMessagingFunctions() does.
  std::mutex mutex;
  std::vector<Discussion> discussions;  // in list order: the latest activity first
  // Shared by messages and discussions: the first new discussion uses "13#N1" for its message and
  // "12#N2" for itself.
  long long nextId = 1;
  sys_seconds lastWrite{};

  // The time of a new message: now, or just after the previous write, so that messages
  // written within the same second keep their order.
  Moment writeMoment() {
    // Three writes within 10:00:00 get 10:00:00, 10:00:01 and 10:00:02. The times also keep rising
    // if the system clock is set back.
    lastWrite = std::max(floor<seconds>(system_clock::now()), lastWrite + seconds{1});
    return momentOf(lastWrite);
  }
};

// Declared here because AccountsMessaging::of() calls it before its definition.
std::vector<Discussion> seedDiscussions(sys_seconds now);

// Each account has its own discussions (so that accounts differ in what they have read),
// created on its first messaging call.
struct AccountsMessaging {
  // Covers the map and the seeding, so a second call for the same account cannot see a half-filled
  // state. It is released before the caller locks the state itself.
  std::mutex mutex;
  std::map<std::string, MessagingState> byAccount;  // by user name; node-based: stable addresses

  MessagingState& of(const Account* account) {
    std::lock_guard lock(mutex);
    // Builds the state in place, since its mutex can be neither copied nor moved. Calls without an
    // account share the entry with the empty name. Entries are never erased, so the returned
    // reference stays valid after the lock is gone.
    auto [it, created] = byAccount.try_emplace(account ? account->username : std::string());
    MessagingState& state = it->second;
    if (created) {
      state.discussions = seedDiscussions(floor<seconds>(system_clock::now()));
      // Discussions this account has already read start with no unread messages.
      if (account)
        for (auto& d : state.discussions)
          if (std::find(account->readDiscussions.begin(), account->readDiscussions.end(), d.id) !=
              account->readDiscussions.end())
            d.unread = 0;
    }
    return state;
  }
};

// The teacher's discussions on the server's first day: one of every kind the screens meet
// (answered, unread, old, one the teacher cannot answer, one from this week).
std::vector<Discussion> seedDiscussions(sys_seconds now) {
  const sys_days today = floor<days>(now);
  const int y = int(year_month_day{today}.year());
  const Person durand{"DURAND Anne", "Professeur"}, petit{"PETIT Marc", "Personnel"},
      vieScolaire{"Vie scolaire", "Personnel"}, leroy{"LEROY Paul", "Personnel"};
  std::vector<Discussion> out;

  Discussion museum = discussion("12#D1", "Sortie au musée", "lundi 10h00", "", "DURAND Anne");
  museum.messages = Json::array(
      {message("13#M1", "Pouvez-vous accompagner la sortie ?",
               "01/09/" + std::to_string(y) + " 10:00:00", durand, "Moi", ""),
       message("13#M2", "Oui, avec plaisir.", "02/09/" + std::to_string(y) + " 09:00:00", kMe,
               "DURAND Anne", "13#M1")});
  // The draft answers 13#M2, the discussion's last message. It appears when the discussion is read
  // but not in its message count.
  museum.drafts = Json::array({Json{{"N", "13#B1"},
                                    {"brouillon", true},
                                    {"contenu", "Je confirme l'horaire"},
                                    {"possessionMessage", typed(24, Json{{"N", "14#PB1"}})},
                                    {"messageSource", typed(24, Json{{"N", "13#M2"}})}}});
  museum.button = 2;
  museum.unread = 1;
  museum.labels = {"15#E1"};
  out.push_back(std::move(museum));

  Discussion council =
      discussion("12#D2", "Conseil de classe", "12/03/24", "PETIT Marc", "Équipe 4B");
  council.messages = Json::array(
      {message("13#M3", "Ordre du jour joint.", "12/03/2024 08:00:00", petit, "Moi", "")});
  // The agenda comes as a file of the school's server.
  council.messages[0]["listeDocumentsJoints"] =
      list(Json::array({Json{{"N", "11#F1"}, {"L", "Fiche exercices.pdf"}, {"G", 1}}}));
  council.button = 3;
  out.push_back(std::move(council));

  // `button` stays 0: this is the discussion the teacher cannot answer.
  Discussion info = discussion("12#D3", "Information", "28/12", "Vie scolaire", "");
  info.messages =
      Json::array({message("13#M4", "Bonne année !", "28/12/" + std::to_string(y - 1) + " 08:00:00",
                           vieScolaire, "Moi", "")});
  out.push_back(std::move(info));

  // Three messages of this morning, none read yet: from 07:50 to 08:15, or, before then, in the
  // half hour before now (what the teacher writes must come after them).
  const sys_seconds lastOfMorning =
      std::min(sys_seconds(today) + minutes{8 * 60 + 15}, now - minutes{1});
  // Writes each message's own day. At ten past midnight the last message is at 00:09 and the first
  // at 23:44 of the day before.
  const auto at = [](sys_seconds t) {
    const Moment m = momentOf(t);
    return dateTimeText(m.day, m.minutes(), m.seconds % 60);
  };
  // The label must follow the last message: normally "8h15", but a day such as "12/03" if one
  // minute ago was still yesterday.
  const Moment last = momentOf(lastOfMorning);
  Discussion absence =
      discussion("12#D4", "Absence de BERNARD Lucas",
                 last.day == today ? timeLabel(last.minutes()) : dayLabel(last.day), "LEROY Paul",
                 "Équipe pédagogique 4B");
  absence.messages = Json::array(
      {message("13#M5", "Bonjour,\nLucas BERNARD (4B) est absent ce matin.",
               at(lastOfMorning - minutes{25}), leroy, "Moi", ""),
       message("13#M6", "Sa famille a prévenu : rendez-vous médical.",
               at(lastOfMorning - minutes{10}), leroy, "Moi", "13#M5"),
       message("13#M7",
               "<p>Merci de noter les <b>devoirs du jour</b> dans le cahier de textes.</p>",
               at(lastOfMorning), leroy, "Moi", "13#M6")});
  absence.messages.back()["estHTML"] = true;
  // HTML content travels as a typed object instead of plain text. The old text is read before the
  // member is replaced.
  absence.messages.back()["contenu"] = typed(21, absence.messages.back()["contenu"]);
  absence.button = 2;
  absence.unread = 3;
  out.push_back(std::move(absence));

  // Dated relative to the day of seeding, so it stays three days old whenever the server starts.
  Discussion exam = discussion("12#D5", "Devoirs communs de 4e", dayLabel(today - days{3}),
                               "DURAND Anne", "Professeurs de 4e");
  exam.messages = Json::array(
      {message("13#M8", "Je propose le jeudi 14h pour le devoir commun.",
               dateTimeText(today - days{3}, 17 * 60 + 40), durand, "Moi", ""),
       message("13#M9", "D'accord pour moi.", dateTimeText(today - days{3}, 18 * 60 + 2), kMe,
               "DURAND Anne", "13#M8")});
  exam.button = 2;
  out.push_back(std::move(exam));
  return out;
}

// Looks at the first possession only. "14#12#D1" loses its prefix and matches "12#D1"; an
// identifier without the prefix is accepted too. The pointer leads into the vector, so use it only
// under the state's lock and before discussions are added or reordered.
Discussion* findByPossession(MessagingState& state, const Json& possessions) {
  if (!possessions.is_array() || possessions.empty()) return nullptr;
  std::string id = possessions[0].value("N", "");
  if (id.rfind("14#", 0) == 0) id = id.substr(3);
  for (auto& d : state.discussions)
    if (d.id == id) return &d;
  return nullptr;
}

Json discussionList(MessagingState& state) {
  Json items = Json::array();
  for (const auto& d : state.discussions) {
    Json labels = Json::array();
    for (const auto& label : d.labels) labels.push_back(Json{{"N", label}});
    // The possession identifier is the discussion's own with "14#" in front, which
    // findByPossession() removes again.
    Json item = Json{{"estUneDiscussion", true},
                     {"profondeur", 0},
                     {"messagePourParticipants", typed(24, Json{{"N", d.id}})},
                     {"libelleDate", d.dateLabel},
                     {"objet", d.subject},
                     {"nombreMessages", d.messages.size()},
                     {"nbNonLus", d.unread},
                     {"nbBrouillons", d.drafts.size()},
                     {"listePossessionsMessages", list(Json::array({Json{{"N", "14#" + d.id}}}))},
                     {"listeEtiquettes", list(labels)}};
    // An absent `initiateur` means that the teacher started the discussion.
    if (!d.creator.empty()) item["initiateur"] = d.creator;
    if (!d.audience.empty()) item["public"] = d.audience;
    items.push_back(std::move(item));
  }
  // A reply inside a discussion is listed at depth 1 and is not a discussion of its own.
  items.push_back(Json{{"estUneDiscussion", true},
                       {"profondeur", 1},
                       {"messagePourParticipants", typed(24, Json{{"N", "12#D1-R"}})},
                       {"libelleDate", "9h00"}});
  return Json{
      {"listeEtiquettes", list(Json::array({Json{{"N", "15#E1"}, {"L", "Sorties"}, {"G", 1}}}))},
      {"listeMessagerie", list(items)}};
}

Json discussionMessages(CallContext& ctx, MessagingState& state) {
  Discussion* d = findByPossession(state, ctx.data().value("listePossessionsMessages", Json()));
  if (!d) failErreur(5, "Discussion inconnue");
  // Recorded after the lookup, so requests for unknown discussions leave no entry.
  ctx.session.calls.push_back("ListeMessages:" + d->id);
  // Reading alone does not clear the count; the client has to ask for it.
  if (ctx.data().value("marquerCommeLu", false)) d->unread = 0;
  // A copy, so that adding the drafts does not turn them into stored messages.
  Json messages = d->messages;
  for (const auto& draft : d->drafts) messages.push_back(draft);
  // Taken from the stored messages, not the copy, whose last element may be a draft.
  Json out = Json{{"listeMessages", list(messages)},
                  {"messagePourReponse", typed(24, Json{{"N", d->messages.back()["N"]}})}};
  if (d->button)
    out["listeBoutons"] = list(Json::array({Json{{"L", "Envoyer"}, {"G", d->button}}}));
  return out;
}

// Accepts plain text or a typed object with its text in `V`; other kinds give empty text.
std::string textOf(const Json& content) {
  if (content.is_object()) return content.value("V", "");
  return content.is_string() ? content.get<std::string>() : "";
}

// Names of the addressees of a new discussion, as Pronote words its `public`.
std::string audienceOf(const Json& recipients, const std::vector<std::string>& names) {
  // `names` holds only the recipients that could be resolved, while the count covers all requested
  // ones: two known teachers give "2 destinataires".
  if (names.size() == 1) return names[0];
  return std::to_string(recipients.size()) + " destinataires";
}

Json saveMessage(CallContext& ctx, MessagingState& state,
                 const std::function<std::string(const std::string&)>& nameOf) {
  const Json& d = ctx.data();
  const std::string text = textOf(d.value("contenu", Json("")));
  // Time and message number are taken before the target is looked up, so a refused reply leaves a
  // gap in the numbering.
  const Moment now = state.writeMoment();
  const std::string date = dateTimeText(now.day, now.minutes(), now.seconds % 60);
  const std::string messageId = "13#N" + std::to_string(state.nextId++);
  // The presence of `objet` decides: with it a new discussion is created, without it the text is a
  // reply.
  if (d.contains("objet")) {
    const Json recipients = d.value("listeDestinataires", Json::array());
    std::vector<std::string> names;
    for (const auto& r : recipients) {
      // An unknown identifier resolves to empty text and adds no name, yet it still counts in
      // `nbPublic`.
      const std::string name = nameOf(r.value("N", ""));
      if (!name.empty()) names.push_back(name);
    }
    Discussion created = discussion("12#N" + std::to_string(state.nextId++), textOf(d["objet"]),
                                    timeLabel(now.minutes()), "", audienceOf(recipients, names));
    Json first = message(messageId, text, date, kMe, names.empty() ? "" : names[0], "");
    first["nbPublic"] = recipients.size();
    created.messages = Json::array({first});
    created.button = 2;
    state.discussions.push_back(std::move(created));
    return Json::object();
  }
  // A missing member gives empty text, which matches no message and ends in the error below.
  const std::string replyTo = d.value("messagePourReponse", Json::object()).value("N", "");
  for (auto it = state.discussions.begin(); it != state.discussions.end(); ++it) {
    for (const auto& m : it->messages) {
      if (m["N"] != replyTo) continue;
      // Without an audience the reply goes to the creator: for "Information" that is "Vie
      // scolaire".
      const std::string to = it->audience.empty() ? it->creator : it->audience;
      // Appending may reallocate the array being looped over, so `m` must not be used afterwards;
      // the return below leaves the loop in time.
      it->messages.push_back(message(messageId, text, date, kMe, to, replyTo));
      // Must come before the rotation, after which `it` points at another discussion. Rotating A,
      // B, C, D with `it` at C gives C, A, B, D: the others keep their order.
      it->dateLabel = timeLabel(now.minutes());
      // Pronote lists the discussion with the latest activity first.
      std::rotate(state.discussions.begin(), it, it + 1);
      return Json::object();
    }
  }
  failErreur(5, "Message inconnu");
}

Json recipients(CallContext& ctx) {
  // Serves two calls and tells them apart by the function name.
  if (ctx.function == "ListeRessourcesPourCommunication") {
    return Json{
        {"listeRessourcesPourCommunication",
         list(Json::array(
             {Json{{"N", "3#P0200"},
                   {"L", "DURAND Anne"},
                   {"G", 3},
                   {"estPrincipal", true},
                   {"fonction", typed(24, Json{{"N", "16#PP"}, {"L", "Professeur principal"}})},
                   {"listeRessources",
                    list(Json::array({Json{{"N", "1#FR"}, {"L", "FRANCAIS"}, {"G", 16}}}))}},
              Json{{"N", "3#P0201"},
                   {"L", "PETIT Marc"},
                   {"G", 3},
                   {"listeRessources",
                    list(Json::array(
                        {Json{{"N", "1#HG"}, {"L", "HISTOIRE-GEOGRAPHIE"}, {"G", 16}}}))}}}))}};
  }
  // The filter is compared as text: "[4]" gives the students and "[34]" one staff member. Anything
  // else gives an empty list, not an error.
  const std::string genres = ctx.data().value("genres", Json::object()).value("V", "");
  Json out = Json::array();
  if (genres == "[4]") {
    for (const auto& st : students())
      out.push_back(Json{{"N", st.id},
                         {"L", st.name},
                         {"classes", list(Json::array({Json{{"L", classLabel(st.classId)}}}))}});
  } else if (genres == "[34]") {
    out.push_back(Json{{"N", "34#S1"},
                       {"L", "LEROY Paul"},
                       {"G", 34},
                       {"fonction", typed(24, Json{{"N", "16#CPE"}, {"L", "CPE"}})}});
  }
  return Json{{"listePublics", list(out)}};
}

}  // namespace

void registerMessagingFunctions(FunctionRegistry& registry) {
  // Each registered handler holds a share of this object, so the discussions live as long as the
  // handlers and each registry gets its own set.
  auto accounts = std::make_shared<AccountsMessaging>();
  // Everyone a new discussion can be addressed to, by identifier.
  auto nameOf = [](const std::string& id) -> std::string {
    // Must agree with the identifiers and names that recipients() offers, or a new discussion
    // loses its addressee's name.
    static const std::map<std::string, std::string> staff = {
        {"3#P0200", "DURAND Anne"}, {"3#P0201", "PETIT Marc"}, {"34#S1", "LEROY Paul"}};
    if (auto it = staff.find(id); it != staff.end()) return it->second;
    for (const auto& st : students())
      if (st.id == id) return st.name;
    return "";
  };
  auto add = [&](const char* name, std::function<Json(CallContext&, MessagingState&)> fn) {
    // Stored beyond this function, so it owns its copies: `accounts` is shared and `fn` moved in.
    registry.add(name, Stage::Ready, [accounts, fn = std::move(fn)](CallContext& ctx) {
      MessagingState& state = accounts->of(ctx.session.account);
      // Held until the reply is built. If the handler throws, the guard still releases it.
      std::lock_guard lock(state.mutex);
      return ctx.reply(fn(ctx, state));
    });
  };
  add("ListeMessagerie", [](CallContext&, MessagingState& s) { return discussionList(s); });
  add("ListeMessages",
      [](CallContext& ctx, MessagingState& s) { return discussionMessages(ctx, s); });
  add("SaisieMessage",
      [nameOf](CallContext& ctx, MessagingState& s) { return saveMessage(ctx, s, nameOf); });
  // The recipient lists ignore the state, but going through the same wrapper still locks it.
  add("ListeRessourcesPourCommunication",
      [](CallContext& ctx, MessagingState&) { return recipients(ctx); });
  add("ListePublics", [](CallContext& ctx, MessagingState&) { return recipients(ctx); });
}

}  // namespace kavel::sim
