/*
 * Turns a Pronote start page into session data, announces that session to the server, and reads
 * the public server description. A page passes through findVersion first, because the version
 * decides which flag names parseStartObject reads; the JavaScript object literal is then rewritten
 * as JSON and mapped to a SessionInformation. That record carries the random IV and the RSA key
 * choice, which announcementUuid needs when fetchInstanceParameters sends its request, so the
 * start page must be read before that call. Deployment values are loaded once and shared by the
 * page parser, the announcement and the server description. The decoders tolerate missing members
 * by falling back to defaults, while a missing session number or space stops the start.
 */
#include "pronote/bootstrap.h"

#include <cctype>
#include <cstdio>
#include <mutex>

#include "common/config.h"
#include "common/error.h"
#include "pronote/crypto.h"
#include "pronote/decoders.h"
#include "pronote/errors.h"
#include "pronote/json_read.h"

namespace kavel::pronote {
namespace {

// A missing or non-string entry gives an empty string, so configuration loading succeeds and
// requireConstant can report the gap when the value is needed.
std::string guidConstant(const Json& guids, const char* key) {
  const Json* v = jr::find(guids, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// JavaScript truthiness of a start-page value.
bool truthy(const Json* j) {
  if (!j || j->is_null()) return false;
  if (j->is_boolean()) return j->get<bool>();
  if (j->is_number()) return j->get<double>() != 0.0;
  if (j->is_string()) return !j->get<std::string>().empty();
  return true;
}

// application/x-www-form-urlencoded, as URLSearchParams writes it.
std::string formEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0f]);
    }
  }
  return out;
}

// Version "split at dots", lenient: missing or non-numeric parts read as 0.
Version versionFromText(const Json* j) {
  if (!j || !j->is_string()) return {};
  const std::string s = j->get<std::string>();
  if (auto v = parseVersion(s)) return *v;
  Version v;
  int* parts[3] = {&v.year, &v.minor, &v.patch};
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    int value = 0;
    std::size_t digits = 0;
    // At most nine digits are read per part, so value stays at or below 999999999 and cannot
    // overflow an int.
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && digits < 9) {
      value = value * 10 + (s[pos++] - '0');
      ++digits;
    }
    *parts[i] = value;
    pos = s.find('.', pos);
    if (pos == std::string::npos) break;
    ++pos;
  }
  return v;
}

// The fallback covers only an absent or non-string value. A string goes to decodePronoteDate, and
// an error thrown there reaches the caller.
DateTime dateOr(const Json* j, const DateTime& fallback) {
  if (j && j->is_string()) return decodePronoteDate(j->get<std::string>());
  return fallback;
}

// Step 3: first ">PRONOTE " followed by three dot-separated decimal numbers.
std::optional<Version> findVersion(std::string_view html) {
  static constexpr std::string_view kMark = ">PRONOTE ";
  std::size_t pos = 0;
  while ((pos = html.find(kMark, pos)) != std::string_view::npos) {
    pos += kMark.size();
    std::size_t end = pos;
    int numbers = 0;
    Version v;
    int* parts[3] = {&v.year, &v.minor, &v.patch};
    while (numbers < 3) {
      std::size_t start = end;
      long long value = 0;
      // Nine digits at most keep the value within an int. A longer run in the first or second
      // number leaves a digit where the dot is expected, which rejects this mark.
      while (end < html.size() && end - start < 9 && html[end] >= '0' && html[end] <= '9')
        value = value * 10 + (html[end++] - '0');
      if (end == start) break;
      *parts[numbers++] = static_cast<int>(value);
      if (numbers < 3) {
        if (end < html.size() && html[end] == '.') {
          ++end;
        } else {
          break;
        }
      }
    }
    if (numbers == 3) return v;
  }
  return std::nullopt;
}

// A real Start object holds a few short values and a 1024-bit key (well under 4 KB); a page
// that hides megabytes in it is refused before any conversion.
constexpr std::size_t kMaxStartObjectBytes = 64 * 1024;

// Compares ASCII ranges directly, so the result does not depend on the locale or on the signedness
// of char.
bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Step 5: member names (optionally quoted) followed by a colon become "name": ; then every
// single quote becomes a double quote.
std::string startObjectToJson(std::string_view text) {
  std::string out;
  // Each rewritten name can grow by a few characters, so a quarter more than the input is set
  // aside to limit reallocations.
  out.reserve(text.size() + text.size() / 4);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    if (text[j] == '\'' || text[j] == '"') ++j;
    std::size_t nameStart = j;
    while (j < text.size() && isNameChar(text[j])) ++j;
    std::size_t nameEnd = j;
    // No name starts here, so one character is copied and the scan moves on by one. This also
    // guarantees progress when the character is a lone quote.
    if (nameEnd == nameStart) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    std::size_t after = 0;  // past the colon when the run is a member name
    // A quoted name needs the closing quote and the colon side by side. The j + 1 bound keeps the
    // look at the second character inside the text.
    if (j + 1 < text.size() && (text[j] == '\'' || text[j] == '"') && text[j + 1] == ':') {
      after = j + 2;
    } else if (j < text.size() && text[j] == ':') {
      after = j + 1;
    }
    if (after != 0) {
      out += '"';
      out.append(text.substr(nameStart, nameEnd - nameStart));
      out += "\": ";
      i = after;
      continue;
    }
    // Not a member name: no match can start inside this run of name characters either (it
    // would end at the same place), so the whole run is copied at once. Going back one
    // character at a time made a long run of letters or digits cost its length squared.
    out.append(text.substr(i, nameEnd - i));
    i = nameEnd;
  }
  for (char& c : out)
    if (c == '\'') c = '"';
  return out;
}

// Steps 4 to 6.
SessionInformation parseStartObject(std::string_view html, const std::string& base,
                                    const Version& version) {
  // Spaces and line feeds are dropped from the whole page so that the two markers match however
  // the script is laid out, for example ") } catch". Spaces inside quoted values disappear as
  // well.
  std::string compact;
  compact.reserve(html.size());
  for (char c : html)
    if (c != ' ' && c != '\n') compact.push_back(c);
  const std::size_t start = compact.find("Start(");
  if (start == std::string::npos)
    throw Error("ProtocolError", "The Pronote start page has no Start object");
  // 6 is the length of "Start(", so from points at the first character of the argument.
  const std::size_t from = start + 6;
  const std::size_t end = compact.find(")}catch", from);
  if (end == std::string::npos)
    throw Error("ProtocolError", "The Pronote start page has no Start object");
  if (end - from > kMaxStartObjectBytes)
    throw Error("ProtocolError", "The Pronote start page's Start object is too long");
  const Json start_ =
      parseJsonText(startObjectToJson(std::string_view(compact).substr(from, end - from)));
  if (!start_.is_object())
    throw Error("ProtocolError", "The Pronote start page's Start argument is not an object");

  const Json* h = jr::find(start_, "h");
  const Json* a = jr::find(start_, "a");
  // The -1 default lets one test below refuse both a missing member and a negative number, while 0
  // remains valid.
  const long long id = jr::integer(h, -1);
  const long long kind = jr::integer(a, -1);
  if (id < 0 || kind < 0)
    throw Error("ProtocolError", "The Pronote start page has no session number or space");

  SessionInformation info;
  info.url = base;
  info.id = id;
  info.accountKind = static_cast<int>(kind);
  info.demo = truthy(jr::find(start_, "d"));
  info.accessKind =
      static_cast<int>(jr::integer(jr::find(start_, "g"), SessionAccessKind::ACCOUNT));
  const Json* mr = jr::find(start_, "MR");
  const Json* er = jr::find(start_, "ER");
  // An empty string counts as no key, the same as an absent member.
  const bool hasMR = mr && mr->is_string() && !mr->get<std::string>().empty();
  const bool hasER = er && er->is_string() && !er->get<std::string>().empty();
  // True only when the page gives neither number. If it gives just one, the other still comes from
  // the configuration, but announcementUuid treats the pair as a page key.
  info.rsaFromConstants = !hasMR && !hasER;
  info.rsaModulus = hasMR ? mr->get<std::string>() : pronoteConstants().rsaModulus;
  info.rsaExponent = hasER ? er->get<std::string>() : pronoteConstants().rsaExponent;
  // Fresh for each parse. The same bytes must later be sent by announcementUuid, so a second parse
  // of the same page gives a session with a different IV.
  info.aesIV = randomBytes(16);
  // The two generations of flags have opposite meanings. From this version on, CrA and CoA say
  // that encryption and compression are on, so a missing flag means skip; the older sCrA and sCoA
  // say skip directly, so a missing flag means do not skip.
  if (version >= kVersion2025_1_3) {
    info.skipEncryption = !truthy(jr::find(start_, "CrA"));
    info.skipCompression = !truthy(jr::find(start_, "CoA"));
  } else {
    info.skipEncryption = truthy(jr::find(start_, "sCrA"));
    info.skipCompression = truthy(jr::find(start_, "sCoA"));
  }
  info.http = truthy(jr::find(start_, "http"));
  info.poll = truthy(jr::find(start_, "poll"));
  // Numbers and strings are both accepted and stored as text; any other type leaves the field at
  // its default.
  if (const Json* e = jr::find(start_, "e"); e && (e->is_string() || e->is_number_integer()))
    info.tokenNumber = jr::text(e);
  if (const Json* f = jr::find(start_, "f"); f && (f->is_string() || f->is_number_integer()))
    info.tokenKey = jr::text(f);
  return info;
}

}  // namespace

const PronoteConstants& pronoteConstants() {
  // A function-local static is initialised once, even when several threads arrive together. If
  // loading throws, it stays uninitialised and the next call tries again.
  static const PronoteConstants constants = [] {
    const DeploymentConfig config = loadDeploymentConfig();
    PronoteConstants c;
    c.rsaModulus = config.pronoteRsaModulus;
    std::string e = config.pronoteRsaExponent.empty() ? "10001" : config.pronoteRsaExponent;
    // The built-in exponent is written with 256 hexadecimal digits.
    c.rsaExponent = e.size() < 256 ? std::string(256 - e.size(), '0') + e : e;
    c.infoMobileAppId = guidConstant(config.pronoteGuidConstants, "infoMobileApp");
    c.bydlg = guidConstant(config.pronoteGuidConstants, "bydlg");
    return c;
  }();
  return constants;
}

// Returns the very reference it was given, so the argument must outlive the use of the result. The
// key serves only for the error message.
const std::string& requireConstant(const std::string& value, const char* key) {
  if (value.empty())
    throw Error("ConfigError", std::string("deployment value '") + key +
                                   "' is not configured (set it in config/deployment.json or "
                                   "in the file named by KAVEL_CONFIG)");
  return value;
}

std::string cleanURL(std::string_view url) {
  // Treats every byte up to 0x20 as blank, so control characters are trimmed along with spaces.
  auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!url.empty() && isSpace(url.front())) url.remove_prefix(1);
  while (!url.empty() && isSpace(url.back())) url.remove_suffix(1);
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0)
    throw Error("TypeError", "Invalid URL");
  std::string scheme(url.substr(0, schemeEnd));
  for (char& c : scheme) {
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      throw Error("TypeError", "Invalid URL");
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::string_view rest = url.substr(schemeEnd + 3);
  // The query and fragment go before the path is examined, so a slash or ".html" inside them
  // cannot affect the result.
  rest = rest.substr(0, rest.find_first_of("?#"));
  const std::size_t slash = rest.find('/');
  std::string host(rest.substr(0, slash));
  if (host.empty()) throw Error("TypeError", "Invalid URL");
  // Only the scheme and host are lowered; the path keeps its case. A port, if present, stays part
  // of host.
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  // path holds at least "/", so rfind finds a slash. "/pronote/eleve.html" is cut to "/pronote/"
  // and the step below removes the final slash, leaving "/pronote"; a ".html" in an earlier
  // segment is left alone.
  const std::size_t last = path.rfind('/');
  if (path.find(".html", last) != std::string::npos) path.erase(last + 1);
  std::string out = scheme + "://" + host + path;
  if (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

// The version comes first because parseStartObject needs it to choose the flag names.
SessionBootstrap sessionInformationFromHTML(std::string_view html, const std::string& base) {
  const auto version = findVersion(html);
  if (!version) throw errors::pageUnavailable();
  return {parseStartObject(html, base, *version), *version};
}

// Builds the page address, fetches it once and parses the body. The outcome rests on the page
// text: the response is not judged by anything else here.
SessionBootstrap sessionInformation(const SessionInformationOptions& options,
                                    const http::Fetcher& fetcher) {
  std::string url =
      options.base + "/" + (options.mobile ? "mobile." : "") + pageNameOf(options.kind) + ".html";
  // The first parameter follows '?' and later ones '&': a=1 and b="x y" give "?a=1&b=x+y".
  char sep = '?';
  for (const auto& [name, value] : options.params) {
    url += sep + formEncode(name) + "=" + formEncode(value);
    sep = '&';
  }
  http::FetchRequest req;
  req.url = url;
  req.method = "GET";
  req.manualRedirect = true;
  if (!options.cookies.empty()) {
    std::string cookie;
    for (const auto& c : options.cookies) cookie += (cookie.empty() ? "" : "; ") + c;
    req.headers.emplace_back("Cookie", cookie);
  }
  req.headers.emplace_back("User-Agent", options.userAgent);
  const http::FetchResponse response = fetcher(req);
  const std::string& html = response.content;

  const auto version = findVersion(html);
  // Stands outside the try block, so a page without a version mark is reported as unavailable
  // without going through the message checks below.
  if (!version) throw errors::pageUnavailable();
  try {
    return {parseStartObject(html, options.base, *version), *version};
  } catch (const Error& e) {
    // Configuration and cryptography errors arise on this side and say nothing about the page, so
    // they pass through unchanged. Other errors are replaced according to the message shown on the
    // page.
    if (e.name() == "ConfigError" || e.name() == "CryptoError") throw;
    if (html.find("Votre adresse IP est provisoirement suspendue") != std::string::npos)
      throw errors::suspendedIP();
    if (html.find("Le site n'est pas disponible") != std::string::npos)
      throw errors::pageUnavailable();
    if (html.find("Le site est momentanément indisponible") != std::string::npos)
      throw errors::busyPage();
    throw errors::pageUnavailable();
  }
}

std::string announcementUuid(const SessionInformation& info) {
  // The page supplied at least part of the key, so the IV is encrypted with it and sent on one
  // line, whatever info.http says.
  if (!info.rsaFromConstants)
    return base64Encode(rsaEncryptPkcs1(info.aesIV, info.rsaModulus, info.rsaExponent));
  // Without a page key and without the http flag, the 16 IV bytes are sent merely encoded, as 24
  // Base64 characters.
  if (!info.http) return base64Encode(info.aesIV);
  // Checked only on this path, so an unconfigured modulus does not prevent the other two cases
  // from working.
  const std::string& modulus = requireConstant(info.rsaModulus, "pronoteRsaModulus");
  const std::string b64 = base64Encode(rsaEncryptPkcs1(info.aesIV, modulus, info.rsaExponent));
  std::string wrapped;
  // Splits into lines of 64 characters with CRLF between them and none after the last. A 128-byte
  // ciphertext has 172 Base64 characters, giving lines of 64, 64 and 44.
  for (std::size_t i = 0; i < b64.size(); i += 64) {
    wrapped += b64.substr(i, 64);
    if (i + 64 < b64.size()) wrapped += "\r\n";
  }
  return wrapped;
}

InstanceParameters decodeInstanceParameters(const Json& data,
                                            const std::optional<std::string>& navigatorIdentifier) {
  InstanceParameters p;
  const Json* general = jr::find(data, "General");
  // Taken once so that the dates falling back to it are identical.
  const DateTime now = DateTime::now();
  // Without a "General" object the version is looked up at the top level, the four dates become
  // now, and the lists stay empty.
  if (!general || !general->is_object()) {
    p.version = versionFromText(jr::find(data, "versionPN"));
    p.nextBusinessDay = p.firstMonday = p.firstDate = p.lastDate = now;
  } else {
    const Json& g = *general;
    p.version = versionFromText(jr::find(g, "versionPN"));
    p.nextBusinessDay = dateOr(jr::at(g, {"JourOuvre", "V"}), now);
    p.firstMonday = dateOr(jr::at(g, {"PremierLundi", "V"}), now);
    p.firstDate = dateOr(jr::at(g, {"PremiereDate", "V"}), now);
    p.lastDate = dateOr(jr::at(g, {"DerniereDate", "V"}), now);
    if (const Json* endings = jr::list(jr::find(g, "ListeHeuresFin")))
      for (const Json& e : *endings) p.endings.push_back(jr::text(jr::find(e, "L")));
    if (const Json* periods = jr::list(jr::find(g, "ListePeriodes")))
      for (const Json& e : *periods) {
        Period period;
        period.id = jr::text(jr::find(e, "N"));
        period.kind = static_cast<int>(jr::integer(jr::find(e, "G")));
        period.name = jr::text(jr::find(e, "L"));
        // Period and holiday dates fall back to a default DateTime, not to now, so a missing date
        // does not pass for today.
        period.startDate = dateOr(jr::at(e, {"dateDebut", "V"}), DateTime{});
        period.endDate = dateOr(jr::at(e, {"dateFin", "V"}), DateTime{});
        p.periods.push_back(std::move(period));
      }
    if (const Json* holidays = jr::list(jr::find(g, "listeJoursFeries")))
      for (const Json& e : *holidays) {
        Holiday h;
        h.id = jr::text(jr::find(e, "N"));
        h.name = jr::text(jr::find(e, "L"));
        h.startDate = dateOr(jr::at(e, {"dateDebut", "V"}), DateTime{});
        h.endDate = dateOr(jr::at(e, {"dateFin", "V"}), DateTime{});
        p.holidays.push_back(std::move(h));
      }
    const Json* domains = jr::list(jr::find(g, "DomainesFrequences"));
    const Json* labels = jr::list(jr::find(g, "LibellesFrequences"));
    // The fortnight number is also the index into both lists, so the loop asks for entries 1 and 2
    // and not for 0.
    for (int fortnight : {1, 2}) {
      const Json* domain = jr::index(domains, static_cast<std::size_t>(fortnight));
      // The range text may stand directly in the list or be wrapped in an object under "V"; labels
      // below are handled the same way with "L".
      const Json* rangeText = domain && domain->is_string() ? domain : jr::find(domain, "V");
      const Json* label = jr::index(labels, static_cast<std::size_t>(fortnight));
      const std::string labelText =
          label && label->is_object() ? jr::text(jr::find(label, "L")) : jr::text(label);
      // Expands the range into one entry per week. A week found in both ranges ends up with
      // fortnight 2, because the later assignment replaces the first.
      for (int week : decodeRangeList(jr::text(rangeText)))
        p.weekFrequencies[week] = WeekFrequency{labelText, fortnight};
    }
    p.blocksPerDay = static_cast<int>(jr::integer(jr::find(g, "PlacesParJour")));
  }
  p.navigatorIdentifier = jr::text(jr::find(data, "identifiantNav"));
  // The server's identifier takes precedence; the caller's is used only when the reply has none.
  if (p.navigatorIdentifier.empty() && navigatorIdentifier)
    p.navigatorIdentifier = *navigatorIdentifier;
  return p;
}

InstanceParameters fetchInstanceParameters(SessionHandle& session,
                                           const std::optional<std::string>& navigatorIdentifier) {
  // The announcement needs the IV and key stored by the start-page step, so this call is refused
  // before that information exists.
  if (!session.information) throw Error("SessionStateError", "The Pronote session is not started");
  Json args = Json::object();
  // The member is present even without an identifier, as an explicit null.
  args["identifiantNav"] = navigatorIdentifier ? Json(*navigatorIdentifier) : Json(nullptr);
  args["Uuid"] = announcementUuid(*session.information);
  Json payload = Json::object();
  // The same arguments go out under both member names, and the reply is likewise read from "data"
  // first, then from "donnees". If neither exists, an empty object is decoded, which yields the
  // defaults.
  payload["data"] = args;
  payload["donnees"] = args;
  const Json reply = request(session, "FonctionParametres", payload);
  const Json* data = jr::find(reply, "data");
  if (!data || data->is_null()) data = jr::find(reply, "donnees");
  return decodeInstanceParameters(data ? *data : Json::object(), navigatorIdentifier);
}

ServerDescription instance(std::string_view url, const http::Fetcher& fetcher) {
  // Checked before any network traffic, so a missing value fails without sending a request.
  const std::string id =
      requireConstant(pronoteConstants().infoMobileAppId, "pronoteGuidConstants.infoMobileApp");
  http::FetchRequest req;
  req.url = cleanURL(url) + "/infoMobileApp.json?id=" + id;
  const http::FetchResponse response = fetcher(req);
  const Json root = parseJsonText(response.content);
  const Json* spaces = jr::find(root, "espaces");
  const Json* cas = jr::find(root, "CAS");
  // The "CAS" member must exist even when that login is inactive, since its "actif" flag is read
  // below.
  if (!spaces || !spaces->is_array() || !cas)
    throw Error("ProtocolError", "Unreadable server description from Pronote");
  ServerDescription d;
  d.name = jr::text(jr::find(root, "nomEtab"));
  if (const Json* v = jr::find(root, "version")) d.version = *v;
  if (const Json* date = jr::find(root, "date"); date && date->is_string()) {
    // An unreadable date does not fail the whole description: the ISO form is tried next, and if
    // that fails too, d.date keeps its default.
    try {
      d.date = decodePronoteDate(date->get<std::string>());
    } catch (const Error&) {
      // Also accept ISO dates (yyyy-mm-dd[Thh:mm:ss]).
      const std::string t = date->get<std::string>();
      DateTime dt;
      if (t.size() >= 10 &&
          std::sscanf(t.c_str(), "%4d-%2d-%2d", &dt.year, &dt.month, &dt.day) == 3) {
        // In "2024-09-02T08:30:00" the date fills indices 0 to 9, the separator is at 10 and the
        // time starts at 11, for 19 characters in all. A shorter text is used as a date alone.
        if (t.size() >= 19)
          std::sscanf(t.c_str() + 11, "%2d:%2d:%2d", &dt.hour, &dt.minute, &dt.second);
        d.date = dt;
      }
    }
  }
  for (const Json& s : *spaces)
    d.accounts.push_back({jr::text(jr::find(s, "nom")), jr::text(jr::find(s, "URL"))});
  // The address and token are copied only for an active CAS login; otherwise both fields keep
  // their defaults.
  if (jr::flag(jr::find(cas, "actif"))) {
    d.casURL = jr::text(jr::find(cas, "casURL"));
    d.casToken = jr::text(jr::find(cas, "jetonCAS"));
  }
  return d;
}

}  // namespace kavel::pronote
