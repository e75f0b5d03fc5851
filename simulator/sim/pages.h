#pragma once
// HTML of the simulated school: the teacher start pages with their `Start` call, and the
// failure pages that Pronote serves instead of a start page or of a function reply.
#include <string>
#include <string_view>

#include "sim/scenario.h"
#include "sim/session.h"

namespace kavel::sim {

struct StartKey {
  std::string modulusHex;
  std::string exponentHex;
};

// The `Start` argument as the page writes it (the scenario's quoting style).
std::string startObjectText(const SimSession& session, const StartKey& key);
// The whole teacher page. `mobile` selects the mobile page's frame (same `Start`).
std::string startPageHtml(const SimSession& session, const School& school, const StartKey& key,
                          bool mobile);
// A page failure (no version, suspended address, closed, busy, unreadable) for a version.
std::string pageFailureHtml(FailKind kind, const pronote::Version& version);
// The page that replaces a function reply (expired, suspended, missing, impossible, rate
// limit, refused); for Erreur kinds the JSON text of the error.
std::string replyFailureText(FailKind kind);
// "La page demandée n'existe pas" for unknown addresses.
std::string notFoundHtml();

// Text made safe to place in HTML content or a quoted attribute.
std::string htmlEscape(std::string_view text);
// Text percent-encoded for a query value; "/" and the unreserved characters stay as they are,
// so a service path stays readable.
std::string percentEncodePath(std::string_view text);

}  // namespace kavel::sim
