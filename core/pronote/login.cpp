/*
 * Signs a user in through a two-request challenge exchange, then loads their parameters. Each
 * login flow prepares the session from a start page with bootstrap and ends in runPipeline, where
 * the Identification reply supplies the challenge and the Authentification reply supplies the new
 * session key. One key text, derived from the user name and secret, both solves the challenge and
 * decrypts that key, and the key is stored in s.information before any later request. A reply
 * naming double-authentication actions leaves by SecurityError, whose handle carries both replies
 * so that finishLoginManually can run later; otherwise it runs at once.
 */
#include "pronote/login.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "pronote/bootstrap.h"
#include "pronote/crypto.h"
#include "pronote/decoders.h"
#include "pronote/errors.h"
#include "pronote/json_read.h"
#include "pronote/utf8.h"

namespace kavel::pronote {
namespace {

// Goes with the non-mobile start page that loginCAS requests; the other flows leave the page's
// user agent at its default.
constexpr std::string_view kDesktopUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/131.0.0.0 Safari/537.36";

// A missing flag counts as unset. Booleans are tested apart from numbers, so true and 1 both count
// as set, while 2 does not.
bool isOne(const Json* j) {
  if (!j) return false;
  if (j->is_boolean()) return j->get<bool>();
  return jr::integer(j, 0) == 1;
}

// Carries what differs between the flows into runPipeline. `secret` is the password, the
// reconnection token or the ENT key, depending on the caller. No caller sets both reuseMobile and
// firstMobile.
struct PipelineInput {
  std::string username;  // sent as `identifiant`
  std::string secret;
  bool ent = false;
  std::string deviceUUID;  // empty: no device members
  bool reuseMobile = false;
  bool firstMobile = false;
  bool presentAsMobile = false;
  std::optional<std::string> navigatorIdentifier;
};

void bootstrap(SessionHandle& s, SessionBootstrap b,
               const std::optional<std::string>& navigatorIdentifier) {
  s.information = std::move(b.information);
  // Envelope member names depend on the version in s.instance, so the page's version goes in
  // before fetchInstanceParameters is given the session; the full parameters then replace this
  // placeholder. Only b.information has been moved from, so b.version is still readable.
  InstanceParameters pageOnly;
  pageOnly.version = b.version;
  s.instance = pageOnly;
  s.instance = fetchInstanceParameters(s, navigatorIdentifier);
}

// Needs s.information and s.instance as bootstrap leaves them. `info` refers into the session, so
// assigning its aesKey below changes the key used by the requests that follow.
LoginResult runPipeline(SessionHandle& s, const PipelineInput& in) {
  SessionInformation& info = *s.information;
  const EnvelopeKeys keys = envelopeKeys(s);

  Json data = Json::object();
  data["genreConnexion"] = 0;
  data["genreEspace"] = info.accountKind;
  data["identifiant"] = in.username;
  data["pourENT"] = in.ent;
  data["enConnexionAuto"] = false;
  data["demandeConnexionAuto"] = false;
  data["loginTokenSAV"] = "";
  // Without a UUID all five device members stay out of the request, whatever the mobile flags say;
  // runEnt relies on this for a device that is already registered.
  if (!in.deviceUUID.empty()) {
    data["enConnexionAppliMobile"] = in.reuseMobile;
    data["demandeConnexionAppliMobile"] = in.firstMobile;
    data["demandeConnexionAppliMobileJeton"] = false;
    data["uuidAppliMobile"] = in.deviceUUID;
    // A device that is not presented as mobile still sends this member, as an explicit null.
    data["informationsAppareil"] =
        in.presentAsMobile ? Json{{"modele", "iPhone18,3"}, {"platforme", "iOS"}} : Json(nullptr);
  }
  Json payload = Json::object();
  payload[keys.data] = std::move(data);
  const Json identity = replyData(s, request(s, "Identification", payload));

  // The same key text serves twice: it solves the challenge here and decrypts `cle` from the next
  // reply.
  const ChallengeKey key = challengeKey(identity, in.username, in.secret, in.ent);
  const std::string answer =
      solveChallenge(jr::text(jr::find(identity, "challenge")), key.text, info.aesIV);

  Json authData = Json::object();
  authData["connexion"] = 0;
  authData["challenge"] = answer;
  authData["espace"] = info.accountKind;
  Json authPayload = Json::object();
  authPayload[keys.data] = std::move(authData);
  const Json authentication = replyData(s, request(s, "Authentification", authPayload));

  // Runs before the key is looked for, so a refusal that comes without `cle` is reported as a
  // refusal and not as a ProtocolError.
  checkAcces(authentication);
  const Json* cle = jr::find(authentication, "cle");
  if (!cle || !cle->is_string())
    throw Error("ProtocolError", "Pronote did not announce the session key");
  // The key changes but the IV stays. This must precede the double-authentication stop, because
  // securitySave encrypts the password and PIN with the key found in the session. If decoding
  // throws, the old key remains in place.
  info.aesKey = decodeSessionKey(cle->get<std::string>(), key.text, info.aesIV);

  // For an ENT sign-in key.username is empty, so the name comes from the Identification reply, or
  // failing that from the start page's token number. Otherwise it is the name as challengeKey
  // normalised it.
  std::string finalUsername = key.username;
  if (in.ent) {
    finalUsername = jr::text(jr::find(identity, "login"));
    if (finalUsername.empty()) finalUsername = info.tokenNumber.value_or("");
  }
  // The member's presence alone stops the login; which actions it lists only affects the flags in
  // the handle.
  if (jr::find(authentication, "actionsDoubleAuth"))
    throw SecurityError(decodeSecurityHandle(authentication, identity, finalUsername));
  return finishLoginManually(s, authentication, identity, finalUsername);
}

// Results follow the order of `list`, not that of the instance. An id with no matching period is
// dropped, and an id listed twice gives two entries. A null list or a session without instance
// parameters gives an empty result.
std::vector<Period> periodsByIds(const SessionHandle& s, const Json* list) {
  std::vector<Period> out;
  if (!s.instance || !list) return out;
  for (const Json& e : *list) {
    const std::string id = jr::text(jr::find(e, "N"));
    for (const Period& p : s.instance->periods)
      if (p.id == id) {
        out.push_back(p);
        break;
      }
  }
  return out;
}

Resource decodeResource(const Json& r, const SessionHandle& s) {
  Resource res;
  res.id = jr::text(jr::find(r, "N"));
  res.kind = static_cast<int>(jr::integer(jr::find(r, "G")));
  res.name = jr::text(jr::find(r, "L"));
  res.establishmentName = jr::text(jr::at(r, {"Etablissement", "V", "L"}));
  if (const Json* c = jr::at(r, {"classeDEleve", "L"}); c && c->is_string())
    res.className = c->get<std::string>();
  if (jr::flag(jr::find(r, "avecPhoto"))) {
    // The reply only flags that a photo exists, so an attachment entry is built by hand from the
    // resource's id and a fixed file name. decodeAttachment then reads the session's envelope
    // context, which throws when s.information is not set.
    Json entry = Json::object();
    entry["G"] = 1;
    entry["N"] = res.id;
    entry["L"] = "photo.jpg";
    res.profilePicture = decodeAttachment(entry, s);
  }
  if (const Json* tabs = jr::list(jr::find(r, "listeOngletsPourPeriodes")))
    for (const Json& e : *tabs) {
      TabPeriods t;
      t.location = static_cast<int>(jr::integer(jr::find(e, "G")));
      // Only the id is given here; the full period is looked up in the instance. With an empty or
      // unknown id, defaultPeriod stays as constructed.
      const std::string defaultId = jr::text(jr::at(e, {"periodeParDefaut", "V", "N"}));
      if (s.instance && !defaultId.empty())
        for (const Period& p : s.instance->periods)
          if (p.id == defaultId) {
            t.defaultPeriod = p;
            break;
          }
      t.periods = periodsByIds(s, jr::list(jr::find(e, "listePeriodes")));
      // Tabs are keyed by location, so a later entry with the same `G` replaces the earlier one.
      res.tabs[t.location] = std::move(t);
    }
  res.isDirector = jr::flag(jr::find(r, "estDirecteur"));
  res.isDelegate = jr::flag(jr::find(r, "estDelegue"));
  res.isMemberCA = jr::flag(jr::find(r, "estMembreCA"));
  return res;
}

// Flattens the tab tree, each parent before its children: a tab 1 holding tab 2, followed by tab
// 3, gives 1, 2, 3. An entry without `G` adds nothing itself, but its children are still visited.
// The depth limit bounds the recursion, whatever nesting the reply has.
void collectTabs(const Json* list, std::vector<int>& out, int depth) {
  if (!list || depth > 64) return;
  for (const Json& e : *list) {
    if (const Json* g = jr::find(e, "G")) out.push_back(static_cast<int>(jr::integer(g)));
    collectTabs(jr::list(jr::find(e, "Onglet")), out, depth + 1);
  }
}

}  // namespace

SecurityError::SecurityError(SecurityHandle h)
    : Error("SecurityError", errors::kSecurityMessage), handle(std::move(h)) {}

// Members absent from the reply leave the handle's defaults in place. Limits and default mode are
// kept as raw JSON, while the lists are decoded into integers.
SecurityHandle decodeSecurityHandle(const Json& auth, const Json& identity,
                                    const std::string& username) {
  SecurityHandle h;
  h.availableSecurityModes = decodeRangeList(jr::text(jr::at(auth, {"modesPossibles", "V"})));
  if (const Json* m = jr::find(auth, "modeSecurisationParDefaut")) h.defaultSecurityMode = *m;
  if (const Json* r = jr::find(auth, "reglesSaisieMDP")) {
    if (const Json* v = jr::find(r, "max")) h.passwordRules.maxLength = *v;
    if (const Json* v = jr::find(r, "min")) h.passwordRules.minLength = *v;
    h.passwordRules.rules = decodeRangeList(jr::text(jr::at(r, {"regles", "V"})));
  }
  const std::vector<int> actions =
      decodeRangeList(jr::text(jr::at(auth, {"actionsDoubleAuth", "V"})));
  // Only four actions become flags; any other value remains visible solely in the saved
  // authentication reply.
  auto has = [&](int a) { return std::find(actions.begin(), actions.end(), a) != actions.end(); };
  h.shouldCustomPassword = has(DoubleAuthClientAction::AIHMSC_PersonnalisationMotDePasse);
  h.shouldCustomDoubleAuth = has(DoubleAuthClientAction::AIHMSC_ChoixStrategie);
  h.shouldEnterPIN = has(DoubleAuthClientAction::AIHMSC_SaisieCodePINetSource);
  h.shouldEnterSource = has(DoubleAuthClientAction::AIHMSC_SaisieSourcePourNotifSeulement);
  // Both replies are copied because the handle leaves runPipeline inside an exception, while the
  // reply objects there are destroyed.
  h.context = {auth, identity, username};
  return h;
}

std::string toLowerUnicode(std::string_view text) {
  // Created on the first call and kept for the life of the process. Passing it explicitly makes
  // the result independent of the current global locale. newlocale returns null when C.UTF-8 is
  // unavailable, and then only A to Z are lowered.
  static const locale_t utf8Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  auto cps = utf8::decode(text);
  // Text that is not valid UTF-8 cannot be mapped by code point, so only its ASCII capitals change
  // and its other bytes pass through.
  if (!cps) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  for (char32_t& cp : *cps) {
    if (utf8Locale) {
      cp = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8Locale));
    } else if (cp >= 'A' && cp <= 'Z') {
      cp = cp - 'A' + 'a';
    }
  }
  return utf8::encode(*cps);
}

// The user name is a plain prefix outside the digest, so its letter case changes the key too. With
// alea "ab" and secret "cd" the digest is that of "abcd"; for user "x" the text is then 65
// characters long.
std::string keyText(std::string_view username, std::string_view alea, std::string_view secret) {
  std::string input(alea);
  input.append(secret);
  return std::string(username) + hexEncodeUpper(sha256(input));
}

ChallengeKey challengeKey(const Json& identity, std::string_view username, std::string_view secret,
                          bool ent) {
  ChallengeKey key;
  // Left empty for ENT, where the key text is therefore the 64 digest digits alone.
  if (!ent)
    key.username =
        isOne(jr::find(identity, "modeCompLog")) ? toLowerUnicode(username) : std::string(username);
  // Independent of the user name's flag: either value can be lowered without the other.
  const std::string usedSecret =
      isOne(jr::find(identity, "modeCompMdp")) ? toLowerUnicode(secret) : std::string(secret);
  key.text = keyText(key.username, jr::text(jr::find(identity, "alea")), usedSecret);
  return key;
}

std::string solveChallenge(std::string_view challengeHex, std::string_view key,
                           std::string_view iv) {
  try {
    const std::string plain = aesDecrypt(challengeHex, key, iv);
    auto cps = utf8::decode(plain);
    if (!cps) throw errors::badCredentials();
    // Positions count code points, not bytes, so an accented letter takes one position. "aXbYc"
    // keeps indexes 0, 2 and 4 and gives "abc".
    std::vector<char32_t> even;
    for (std::size_t i = 0; i < cps->size(); i += 2) even.push_back((*cps)[i]);
    return aesEncrypt(utf8::encode(even), key, iv);
  } catch (const std::exception&) {
    // A wrong secret gives a wrong key, which can surface as a decryption failure or as invalid
    // text. Both end here, so the caller sees one kind of error.
    throw errors::badCredentials();
  }
}

// Parses by hand, number by number: "12,255,0" gives the three bytes 0x0C, 0xFF and 0x00. Spaces,
// signs and other characters are rejected.
std::string decodeSessionKey(std::string_view cleHex, std::string_view key, std::string_view iv) {
  std::string plain;
  try {
    plain = aesDecrypt(cleHex, key, iv);
  } catch (const Error&) {
    throw Error("ProtocolError", "The session key announced by Pronote cannot be read");
  }
  std::string out;
  // -1 means that no digit of the current number has been read yet, which tells an empty field
  // from a real 0.
  int value = -1;
  for (char c : plain) {
    if (c >= '0' && c <= '9') {
      // The first digit replaces -1 and later ones shift: "25" goes 2, then 2 * 10 + 5 = 25.
      // Stopping above 255 keeps the value at 2559 or less, so a long run of digits cannot
      // overflow.
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      if (value > 255) break;
    } else if (c == ',' && value >= 0) {
      // A comma only closes a number that has digits, so "1,,2" falls through to the malformed
      // case.
      out.push_back(static_cast<char>(value));
      value = -1;
    } else {
      // Out of range on purpose, so the test after the loop rejects the text.
      value = 256;  // malformed
      break;
    }
  }
  // Still -1 here means empty text or a trailing comma. The last number has no comma after it, so
  // it is checked and appended here, outside the loop.
  if (value < 0 || value > 255)
    throw Error("ProtocolError", "The session key announced by Pronote cannot be read");
  out.push_back(static_cast<char>(value));
  return out;
}

void checkAcces(const Json& auth) {
  const Json* acces = jr::find(auth, "Acces");
  // No refusal can be read from a missing or non-numeric value, so the caller goes on; runPipeline
  // still requires a key afterwards.
  if (!acces || !acces->is_number()) return;
  switch (jr::integer(acces)) {
    case 1:
      throw errors::badCredentials();
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
      throw errors::accessDenied();
    case 6:
    case 10:
      throw errors::accountDisabled();
    case 9:
      // This value is a refusal only when a message comes with it. Title "Info" and message
      // "Closed" give "Info Closed"; without a title the message stands alone, and a message that
      // is not a string becomes "(none)".
      if (const Json* m = jr::find(auth, "AccesMessage")) {
        const Json* title = jr::find(m, "titre");
        const Json* message = jr::find(m, "message");
        const std::string body =
            message && message->is_string() ? message->get<std::string>() : std::string("(none)");
        if (title && title->is_string() && !title->get<std::string>().empty())
          throw errors::authenticate(title->get<std::string>() + " " + body);
        throw errors::authenticate(body);
      }
      return;
    default:
      return;
  }
}

UserParameters decodeUserParameters(const Json& data, const SessionHandle& s) {
  UserParameters u;
  // Stands in for a missing `ressource`, so the lookups below need no separate case. It must
  // outlive `res`, which may refer to it.
  const Json empty = Json::object();
  const Json* r = jr::find(data, "ressource");
  const Json& res = r ? *r : empty;
  u.id = jr::text(jr::find(res, "N"));
  u.kind = static_cast<int>(jr::integer(jr::find(res, "G")));
  u.name = jr::text(jr::find(res, "L"));
  const int accountKind = s.information ? s.information->accountKind : 0;
  const Json* many = jr::list(jr::find(res, "listeRessources"));
  // Students and teachers are their own single resource. Parents only get the entries of the list,
  // so none without it. Other account kinds use the list when there is one and themselves
  // otherwise.
  const bool single = accountKind == static_cast<int>(AccountKind::STUDENT) ||
                      accountKind == static_cast<int>(AccountKind::TEACHER) ||
                      (accountKind != static_cast<int>(AccountKind::PARENT) && !many);
  if (single) {
    if (r) u.resources.push_back(decodeResource(res, s));
  } else if (many) {
    for (const Json& e : *many) u.resources.push_back(decodeResource(e, s));
  }

  const Json* a = jr::find(data, "autorisations");
  Authorizations& z = u.authorizations;
  z.canReadDiscussions = jr::flag(jr::find(a, "AvecDiscussion"));
  // Reading and writing are separate: with discussions enabled but forbidden to this user,
  // canReadDiscussions stays true while canDiscuss and the four per-audience permissions below
  // become false.
  z.canDiscuss = z.canReadDiscussions && !jr::flag(jr::find(a, "discussionInterdit"));
  z.canDiscussWithStaff = z.canDiscuss && jr::flag(jr::find(a, "AvecDiscussionPersonnels"));
  z.canDiscussWithParents = z.canDiscuss && jr::flag(jr::find(a, "AvecDiscussionParents"));
  z.canDiscussWithStudents = z.canDiscuss && jr::flag(jr::find(a, "AvecDiscussionEleves"));
  z.canDiscussWithTeachers = z.canDiscuss && jr::flag(jr::find(a, "AvecDiscussionProfesseurs"));
  z.hasAdvancedDiscussionEditor = jr::flag(jr::find(a, "AvecDiscussionAvancee"));
  if (const Json* size = jr::find(a, "tailleMaxRenduTafEleve"))
    z.maxAssignmentFileUploadSize = *size;
  collectTabs(jr::list(jr::find(data, "listeOnglets")), z.tabs, 0);
  return u;
}

// Of the two replies, `authentication` supplies only the reconnection token and `identity` only
// the login name. After a security stop they come from the saved handle.
LoginResult finishLoginManually(SessionHandle& s, const Json& authentication, const Json& identity,
                                const std::string& username) {
  const Json reply = request(s, "ParametresUtilisateur", Json::object());
  s.user = decodeUserParameters(replyData(s, reply), s);
  // use reads s.user, so it must follow the assignment above. It throws on an index out of range;
  // the test lets an account without resources finish its login.
  if (!s.user->resources.empty()) use(s, 0);
  // Passes on the navigator identifier already in force, so the second read does not start from a
  // different one.
  if (s.instance && s.instance->periods.empty())
    s.instance = fetchInstanceParameters(s, s.instance->navigatorIdentifier);

  LoginResult result;
  if (const Json* t = jr::find(authentication, "jetonConnexionAppliMobile"); t && t->is_string())
    result.token = t->get<std::string>();
  result.username = jr::text(jr::find(identity, "login"));
  // The login name given by the server wins over the one the caller passed.
  if (result.username.empty()) result.username = username;
  // No check is needed: request above throws when s.information is unset.
  result.kind = s.information->accountKind;
  result.url = s.information->url;
  result.navigatorIdentifier = s.instance ? s.instance->navigatorIdentifier : std::string();
  return result;
}

LoginResult loginCredentials(SessionHandle& s, const CredentialsOptions& o) {
  SessionInformationOptions page;
  page.base = cleanURL(o.url);
  page.kind = o.kind;
  page.mobile = o.mobile;
  page.params = {
      {"fd", "1"},
      {"login", "true"},
      {"bydlg", requireConstant(pronoteConstants().bydlg, "pronoteGuidConstants.bydlg")}};
  bootstrap(s, sessionInformation(page, s.fetcher), o.navigatorIdentifier);
  PipelineInput in;
  in.username = o.username;
  in.secret = o.password;
  in.deviceUUID = o.deviceUUID;
  in.reuseMobile = false;
  // A registered device still sends its UUID, but with both mobile flags false and null device
  // information. runEnt instead leaves the UUID out.
  in.firstMobile = !o.deviceAlreadyRegistered;
  in.presentAsMobile = !o.deviceAlreadyRegistered;
  return runPipeline(s, in);
}

// The token takes the password's place in the same challenge exchange. With an empty deviceUUID
// the reuse flag is not sent either, since runPipeline then omits every device member.
LoginResult loginToken(SessionHandle& s, const TokenOptions& o) {
  SessionInformationOptions page;
  page.base = cleanURL(o.url);
  page.kind = o.kind;
  page.mobile = o.mobile;
  page.params = {{"fd", "1"}, {"login", "true"}};
  page.cookies = {"appliMobile=1"};
  bootstrap(s, sessionInformation(page, s.fetcher), o.navigatorIdentifier);
  PipelineInput in;
  in.username = o.username;
  in.secret = o.token;
  in.deviceUUID = o.deviceUUID;
  in.reuseMobile = true;
  in.firstMobile = false;
  in.presentAsMobile = true;
  return runPipeline(s, in);
}

namespace {
// Must follow bootstrap: name and secret come from the start page's token number and key, not from
// the user. A missing one becomes an empty string.
LoginResult runEnt(SessionHandle& s, const std::string& deviceUUID, bool deviceAlreadyRegistered) {
  PipelineInput in;
  in.ent = true;
  in.username = s.information->tokenNumber.value_or("");
  in.secret = s.information->tokenKey.value_or("");
  in.deviceUUID = deviceAlreadyRegistered ? std::string() : deviceUUID;
  in.reuseMobile = false;
  in.firstMobile = !deviceAlreadyRegistered;
  in.presentAsMobile = !deviceAlreadyRegistered;
  return runPipeline(s, in);
}
}  // namespace

LoginResult loginCAS(SessionHandle& s, const CASOptions& o) {
  SessionInformationOptions page;
  page.base = cleanURL(o.url);
  page.kind = o.kind;
  page.mobile = false;
  page.params = {{"identifiant", o.identifiant}};
  page.userAgent = std::string(kDesktopUserAgent);
  bootstrap(s, sessionInformation(page, s.fetcher), o.navigatorIdentifier);
  return runEnt(s, o.deviceUUID, o.deviceAlreadyRegistered);
}

// Unlike loginCAS, this starts from a page the caller already holds, so no fetcher is given to the
// page step and the account kind is not an argument.
LoginResult loginCASFromHTML(SessionHandle& s, std::string_view html, const std::string& baseURL,
                             const std::string& deviceUUID,
                             const std::optional<std::string>& navigatorIdentifier,
                             bool deviceAlreadyRegistered) {
  bootstrap(s, sessionInformationFromHTML(html, baseURL), navigatorIdentifier);
  return runEnt(s, deviceUUID, deviceAlreadyRegistered);
}

}  // namespace kavel::pronote
