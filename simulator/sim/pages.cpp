/*
 * Builds the text that the simulated school answers with: start pages, failure pages and small
 * text encoders. startPageHtml wraps the object from startObjectText in a `Start` call, adds the
 * school and version lines, and hands the body to htmlPage, which also frames the failure pages.
 * startObjectText works in two steps: the scenario and session first decide which members exist
 * and in what order, then one loop writes them in the scenario's quoting style. Nothing here keeps
 * state between calls.
 */
#include "sim/pages.h"

#include <cctype>
#include <vector>

namespace kavel::sim {
namespace {

// One member of the `Start` object, held unquoted until the quoting style is applied. `kind`
// decides whether quotes go around `value`: numbers and booleans are written bare.
struct Member {
  std::string name;
  enum class Kind { Text, Number, Bool } kind;
  std::string value;  // as written (text without quotes)
};

Member text(std::string name, std::string value) {
  return {std::move(name), Member::Kind::Text, std::move(value)};
}
Member number(std::string name, long long value) {
  return {std::move(name), Member::Kind::Number, std::to_string(value)};
}
Member boolean(std::string name, bool value) {
  return {std::move(name), Member::Kind::Bool, value ? "true" : "false"};
}

std::string htmlPage(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
         "</title>\n</head>\n<body>\n" + body + "\n</body>\n</html>\n";
}

std::string versionFooter(const pronote::Version& v) {
  return "<div class=\"pied-de-page\"><span>PRONOTE " + v.toString() +
         "</span> &copy; Index Éducation</div>";
}

}  // namespace

std::string startObjectText(const SimSession& s, const StartKey& key) {
  const Scenario& sc = s.scenario;
  std::vector<Member> members;
  members.push_back(text("h", std::to_string(s.id)));
  members.push_back(number("a", s.space));
  members.push_back(boolean("d", sc.demo));
  // With a built-in key the page names no modulus or exponent, and `key` is left unread.
  if (!sc.builtInKey) {
    members.push_back(text("MR", key.modulusHex));
    members.push_back(text("ER", key.exponentHex));
  }
  // Switches: since 2025.1.3 CrA/CoA say that encryption/compression are on (absent = off);
  // before, sCrA/sCoA say that they are skipped (absent = not skipped).
  auto newStyle = [&](const char* name, bool skipped) {
    // Encryption in use gives CrA:true. With encryption skipped the member is left out, or written
    // as CrA:false when the scenario wants false switches.
    if (!skipped)
      members.push_back(boolean(name, true));
    else if (sc.writeFalseSwitches)
      members.push_back(boolean(name, false));
  };
  auto oldStyle = [&](const char* name, bool skipped) {
    // The sense is reversed here, as the member carries `skipped` itself: encryption in use gives
    // no sCrA, or sCrA:false when false switches are written.
    if (skipped || sc.writeFalseSwitches) members.push_back(boolean(name, skipped));
  };
  if (sc.newSwitchNames()) {
    newStyle("CrA", sc.skipEncryption);
    newStyle("CoA", sc.skipCompression);
    if (sc.decoySwitches) {  // the old pair, saying the opposite
      // Decoys are written whatever their value, so a reader that goes by the wrong pair gets the
      // reverse setting. With encryption skipped, sCrA:false claims that it is on.
      members.push_back(boolean("sCrA", !sc.skipEncryption));
      members.push_back(boolean("sCoA", !sc.skipCompression));
    }
  } else {
    oldStyle("sCrA", sc.skipEncryption);
    oldStyle("sCoA", sc.skipCompression);
    if (sc.decoySwitches) {  // the new pair, saying the opposite
      // With encryption skipped, sCrA:true says so while CrA:true claims that encryption is on.
      members.push_back(boolean("CrA", sc.skipEncryption));
      members.push_back(boolean("CoA", sc.skipCompression));
    }
  }
  members.push_back(boolean("poll", false));
  members.push_back(boolean("http", sc.http));
  // These three members appear together or not at all, depending on whether the session carries
  // `ent`.
  if (s.ent) {
    members.push_back(text("e", s.ent->tokenNumber));
    members.push_back(text("f", s.ent->tokenKey));
    members.push_back(number("g", 3));
  }

  std::string out = "{";
  for (size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    if (i) out += ',';
    // The style settles the names here and the text values below. A text member h with value 12
    // comes out as h:'12' for Single, "h":"12" for Double and 'h':'12' for SingleNames.
    switch (sc.quote) {
      case QuoteStyle::Single:
        out += m.name;
        break;
      case QuoteStyle::Double:
        out += '"' + m.name + '"';
        break;
      case QuoteStyle::SingleNames:
        out += '\'' + m.name + '\'';
        break;
    }
    out += ':';
    if (m.kind == Member::Kind::Text) {
      char q = sc.quote == QuoteStyle::Double ? '"' : '\'';
      out += q + m.value + q;
    } else {
      out += m.value;
    }
  }
  return out + "}";
}

std::string startPageHtml(const SimSession& s, const School& school, const StartKey& key,
                          bool mobile) {
  std::string body;
  body += "<div id=\"div\" class=\"" + std::string(mobile ? "EspaceMobile" : "EspaceProfesseur") +
          "\"></div>\n";
  body += "<noscript><p>Vous devez activer JavaScript pour utiliser PRONOTE.</p></noscript>\n";
  body += "<script type=\"text/javascript\">\n  try { Start (" + startObjectText(s, key) +
          ") } catch (e) { messageErreur(e) }\n</script>\n";
  body += "<p class=\"etablissement\">" + school.name() + " - Espace Professeurs</p>\n";
  body += versionFooter(s.scenario.version);
  return htmlPage(school.name() + " - Espace Professeurs", body);
}

std::string pageFailureHtml(FailKind kind, const pronote::Version& version) {
  switch (kind) {
    case FailKind::NoVersion:
      // This page leaves out versionFooter, so `version` does not show in it; the other kinds
      // print it at the foot.
      return htmlPage("Erreur", "<p>Le serveur ne répond pas comme prévu.</p>");
    case FailKind::SuspendedIp:
      return htmlPage("Accès suspendu",
                      "<p>Votre adresse IP est provisoirement suspendue suite à un trop grand "
                      "nombre de tentatives de connexion.</p>\n" +
                          versionFooter(version));
    case FailKind::Closed:
      return htmlPage("Site fermé", "<p>Le site n'est pas disponible pour le moment.</p>\n" +
                                        versionFooter(version));
    case FailKind::Busy:
      return htmlPage("Site indisponible",
                      "<p>Le site est momentanément indisponible. Veuillez réessayer dans "
                      "quelques instants.</p>\n" +
                          versionFooter(version));
    case FailKind::Garbled:
    // A kind meant for function replies, such as Expired, also lands here and gets the maintenance
    // page.
    default:
      return htmlPage("Maintenance", "<p>Une opération de maintenance est en cours.</p>\n" +
                                         versionFooter(version));
  }
}

std::string replyFailureText(FailKind kind) {
  switch (kind) {
    case FailKind::Expired:
      return htmlPage("Session expirée", "<p>La page a expiré. Veuillez vous reconnecter.</p>");
    case FailKind::IpReply:
      return htmlPage("Accès suspendu", "<p>Votre adresse IP est provisoirement suspendue.</p>");
    case FailKind::PageMissing:
      return notFoundHtml();
    case FailKind::Impossible:
      return htmlPage("Erreur", "<p>Impossible d'afficher la page demandée.</p>");
    case FailKind::RateLimit:
      return htmlPage("Trop de requêtes",
                      "<p>Vous avez dépassé le nombre de requêtes autorisées. Veuillez "
                      "patienter.</p>");
    case FailKind::Refused:
      return htmlPage("Accès refusé", "<p>Accès refusé.</p>");
    // The two Erreur kinds give JSON rather than HTML, and differ in whether Titre holds a message
    // or is empty.
    case FailKind::Erreur:
      return "{\"Erreur\":{\"G\":2,\"Titre\":\"Erreur de traitement\"}}";
    case FailKind::ErreurEmpty:
      return "{\"Erreur\":{\"G\":2,\"Titre\":\"\"}}";
    // A kind without a reply text of its own, such as Closed, gets the not-found page.
    default:
      return notFoundHtml();
  }
}

std::string notFoundHtml() {
  return htmlPage("Page introuvable", "<p>La page demandée n'existe pas.</p>");
}

std::string percentEncodePath(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // Bytes are taken as unsigned so that c >> 4 stays within 0 to 15 for bytes above 127. The two
  // UTF-8 bytes of é, C3 and A9, become %C3%A9: 0xC3 >> 4 is 12, giving C, and 0xC3 & 15 is 3.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string htmlEscape(std::string_view text) {
  std::string out;
  // A single pass over the input means that the & of an entity just written is not escaped again:
  // a<b&c becomes a&lt;b&amp;c.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace kavel::sim
