#pragma once
// The simulated school's ENT portal, a CAS-like chain as real academies run it: a login form,
// a relay page that submits itself to the identity provider, a provider choice page with two
// relay forms, then the Pronote teacher page with a one-time ticket in `identifiant`.
#include <functional>
#include <string>

namespace httplib {
class Server;
}

namespace kavel::sim::ent {

struct PortalHooks {
  // Whether the ENT account exists with this password.
  std::function<bool(const std::string& login, const std::string& password)> checkPassword;
  // A one-time ticket naming the ENT account, spent by the Pronote teacher page.
  std::function<std::string(const std::string& login)> mintTicket;
};

// Registers the portal's pages under "/ent/".
void registerPortal(httplib::Server& server, PortalHooks hooks);

// Where a CAS-protected teacher page sends a visitor without a ticket: the portal's login
// form, with the page's own path as the service to come back to.
std::string portalLoginAddress(const std::string& servicePath);

}  // namespace kavel::sim::ent
