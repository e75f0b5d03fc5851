/*
 * Walks a visitor through a chain of pages: login form, relay, identity provider, profile choice,
 * then a redirect to the requested page with a ticket. A successful login creates a random token
 * for a Pending entry, and each later step carries that token in a query or form field and looks
 * it up again. The entries sit in one PortalState shared by the handlers and guarded by its mutex.
 * Choosing the teacher profile is the step that drops the token and mints the ticket, so the steps
 * before it can be repeated.
 */
#include "ent/portal.h"

#include <httplib.h>

#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <random>

#include "sim/pages.h"

namespace kavel::sim::ent {
namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kDefaultService = "/pronote/professeur.html";

// Only paths of this server: no open redirection.
std::string safeService(const std::string& service) {
  // A browser reads "//host/x" as another host and may treat a backslash as a slash, while CR or
  // LF could break the Location header. Such values, and an empty one, are replaced by the default
  // page; "/pronote/x.html?band=old" passes unchanged.
  if (service.empty() || service[0] != '/' || service.rfind("//", 0) == 0 ||
      service.find_first_of("\r\n\\") != std::string::npos)
    return kDefaultService;
  return service;
}

// A missing parameter and an empty one look the same to callers. An empty service then becomes the
// default page, and an empty token matches no entry because stored tokens start with "ENT-".
std::string param(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : "";
}

// Only the title is escaped here. The body and bodyAttrs are inserted as they are, so callers must
// escape any request value they put in them, and bodyAttrs must begin with a space because it
// directly follows "<body".
std::string page(const std::string& title, const std::string& body,
                 const std::string& bodyAttrs = "") {
  return "<!DOCTYPE html>\n<html lang=\"fr\">\n<head><meta charset=\"utf-8\"><title>" +
         htmlEscape(title) + "</title></head>\n<body" + bodyAttrs + ">\n" + body +
         "</body>\n</html>\n";
}

// A signed-in visitor between the login form and the ticket.
struct Pending {
  std::string login;
  // Already passed through safeService when stored, so the last step redirects to it without
  // checking again.
  std::string service;
};

class PortalState {
 public:
  std::string add(Pending pending) {
    std::lock_guard lock(mutex_);
    std::string token = "ENT-" + randomHex();
    pending_[token] = std::move(pending);
    return token;
  }
  // Copies the entry out under the lock, so the caller keeps no reference into the map. The entry
  // stays, because the relay, provider and choice steps all look up the same token.
  bool find(const std::string& token, Pending& out) {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(token);
    if (it == pending_.end()) return false;
    out = it->second;
    return true;
  }
  void drop(const std::string& token) {
    std::lock_guard lock(mutex_);
    pending_.erase(token);
  }

 private:
  // Call with mutex_ held, as add() does, since random_ is shared by the request threads. Each of
  // the 32 characters uses the low four bits of a draw: 0x2b & 15 is 11, which gives 'b'.
  std::string randomHex() {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 32; ++i) out += hex[random_() & 15];
    return out;
  }
  std::mutex mutex_;
  std::random_device random_;
  std::map<std::string, Pending> pending_;
};

// The service travels in a hidden field so that the POST handler gets it back; it is escaped
// because it lands inside an attribute.
std::string loginForm(const std::string& service, bool failed) {
  return page(
      "ENT Académique - Connexion",
      "<h1>ENT Académique</h1>\n" +
          std::string(failed ? "<p class=\"erreur\">Identifiant ou mot de passe incorrect.</p>\n"
                             : "") +
          "<form id=\"connexion\" method=\"post\" action=\"/ent/login\">\n"
          "<label>Identifiant <input type=\"text\" name=\"username\" "
          "autocomplete=\"username\"></label>\n"
          "<label>Mot de passe <input type=\"password\" name=\"password\"></label>\n"
          "<label><input type=\"checkbox\" name=\"remember\"> Rester connecté</label>\n"
          "<input type=\"hidden\" name=\"service\" value=\"" +
          htmlEscape(service) + "\">\n<button type=\"submit\">Se connecter</button>\n</form>\n");
}

}  // namespace

std::string portalLoginAddress(const std::string& servicePath) {
  return "/ent/login?service=" + percentEncodePath(safeService(servicePath));
}

void registerPortal(httplib::Server& server, PortalHooks hooks) {
  // The handlers run after this function has returned, so each one that needs the state holds a
  // shared_ptr copy that keeps it alive.
  auto state = std::make_shared<PortalState>();

  server.Get("/ent/login", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(loginForm(safeService(param(req, "service")), req.has_param("erreur")), kHtml);
  });

  server.Post("/ent/login", [state, hooks](const httplib::Request& req, httplib::Response& res) {
    // Checked again although the form was built from a checked value, because the hidden field
    // comes back from the client.
    const std::string service = safeService(param(req, "service"));
    const std::string login = param(req, "username");
    if (!hooks.checkPassword(login, param(req, "password"))) {
      // Status 303 makes the browser fetch the form with GET instead of repeating the POST. The
      // service is carried along so that a second try still ends on the requested page.
      res.set_redirect("/ent/login?erreur=1&service=" + percentEncodePath(service), 303);
      return;
    }
    const std::string token = state->add({login, service});
    res.set_redirect("/ent/relay?t=" + token, 303);
  });

  // The portal hands the visitor to the identity provider through a form that submits itself.
  server.Get("/ent/relay", [state](const httplib::Request& req, httplib::Response& res) {
    Pending pending;
    const std::string token = param(req, "t");
    if (!state->find(token, pending)) {
      res.status = 400;
      res.set_content(page("ENT Académique", "<p>Session expirée.</p>\n"), kHtml);
      return;
    }
    res.set_content(
        page("Redirection",
             "<p>Redirection vers le fournisseur d'identité…</p>\n"
             "<form method=\"post\" action=\"/ent/saml/acs\">\n"
             "<input type=\"hidden\" name=\"SAMLResponse\" value=\"" +
                 htmlEscape(token) +
                 "\">\n<input type=\"hidden\" name=\"RelayState\" value=\"pronote\">\n"
                 "<noscript><button type=\"submit\">Continuer</button></noscript>\n</form>\n",
             " onload=\"document.forms[0].submit()\""),
        kHtml);
  });

  // The identity provider asks which profile to use: two relay forms, one per profile.
  server.Post("/ent/saml/acs", [state](const httplib::Request& req, httplib::Response& res) {
    Pending pending;
    const std::string token = param(req, "SAMLResponse");
    if (!state->find(token, pending)) {
      res.status = 400;
      res.set_content(page("Fournisseur d'identité", "<p>Assertion invalide.</p>\n"), kHtml);
      return;
    }
    auto choice = [&](const char* profile, const char* label) {
      return "<form method=\"post\" action=\"/ent/choose\">\n<input type=\"hidden\" name=\"t\" "
             "value=\"" +
             htmlEscape(token) + "\">\n<input type=\"hidden\" name=\"profil\" value=\"" + profile +
             "\">\n<button type=\"submit\">" + label + "</button>\n</form>\n";
    };
    res.set_content(page("Choix du profil", "<h1>Choisissez votre profil</h1>\n" +
                                                choice("enseignant", "Enseignant") +
                                                choice("famille", "Élève ou parent")),
                    kHtml);
  });

  server.Post("/ent/choose", [state, hooks](const httplib::Request& req, httplib::Response& res) {
    Pending pending;
    const std::string token = param(req, "t");
    if (!state->find(token, pending)) {
      res.status = 400;
      res.set_content(page("Fournisseur d'identité", "<p>Session expirée.</p>\n"), kHtml);
      return;
    }
    // Tested before the token is dropped, so a visitor who picked the other profile can go back
    // and choose again.
    if (param(req, "profil") != "enseignant") {
      res.set_content(
          page("Choix du profil", "<p>Aucun compte de ce profil pour cet identifiant.</p>\n"),
          kHtml);
      return;
    }
    state->drop(token);
    const std::string& service = pending.service;
    // The ticket joins an existing query if there is one: "/pronote/professeur.html" gets
    // "?identifiant=", while "/pronote/professeur.html?band=old" gets "&identifiant=". The service
    // is read from the local copy, which outlives the dropped entry.
    res.set_redirect(service + (service.find('?') == std::string::npos ? "?" : "&") +
                         "identifiant=" + hooks.mintTicket(pending.login),
                     302);
  });
}

}  // namespace kavel::sim::ent
