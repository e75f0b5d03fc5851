/*
 * Builds the client's errors in one place, so that a kind's name and wording stay paired. The
 * functions return an Error by value and throw nothing themselves: callers throw it, or hold it
 * first as classifyReplyText does. Since the kinds share one C++ type, a handler tells them apart
 * by name and not by catch clause.
 */
#pragma once
// Error kinds of the Pronote client. Each is a kavel::Error whose name is the kind and whose
// message is fixed (English); the page maps them to French texts.
#include <string>

#include "common/error.h"

namespace kavel::pronote::errors {

inline Error badCredentials() {
  return Error("BadCredentialsError",
               "Unable to resolve the challenge, make sure the credentials or token are corrects");
}
inline Error authenticate(const std::string& message) {
  return Error("AuthenticateError", message);
}
inline Error accessDenied() {
  return Error("AccessDeniedError",
               "You do not have access to this area or your authorizations are insufficient");
}
inline Error accountDisabled() {
  return Error("AccountDisabledError", "Your account has been deactivated");
}
inline constexpr const char* kSecurityMessage = "You're asked to custom your security methods";
inline Error securitySourceTooLong(int limit) {
  return Error("SecuritySourceTooLongError",
               "The source name is too long, limited to " + std::to_string(limit) + " characters");
}
inline Error suspendedIP() {
  return Error("SuspendedIPError", "Your IP address has been suspended");
}
inline Error sessionExpired() { return Error("SessionExpiredError", "The session has expired"); }
inline Error pageUnavailable() {
  return Error("PageUnavailableError", "The requested page does not exist");
}
inline Error busyPage() { return Error("BusyPageError", "The site is temporarily unavailable"); }
inline Error rateLimited() { return Error("RateLimitedError", "You've been rate-limited"); }
// The default serves replies whose signature reports an error without a textual message. An empty
// string passed explicitly is kept as it is.
inline Error serverSide(const std::string& message = "An error occurred, server-side") {
  return Error("ServerSideError", message);
}
inline Error discussionAction() {
  return Error("DiscussionActionError", "You can't send a message or a draft in this discussion");
}
inline Error discussionMessagesMissing() {
  return Error("DiscussionMessagesMissingError",
               "You should request messages before sending anything");
}
// Also raised for bad input, not just for impossible branches: decodePronoteDate throws it for a
// malformed date such as "31/02/2024".
inline Error unreachable(const std::string& functionName) {
  return Error("UnreachableError", "Unreachable code reached in '" + functionName +
                                       "' function, please report this case to the developers");
}
// A session whose order counter can no longer be trusted (a request never got its answer).
inline constexpr const char* kSessionUnusableName = "SessionUnusableError";
// The name comes from the constant above, so code comparing against that constant keeps matching
// if the name changes.
inline Error sessionUnusable() {
  return Error(kSessionUnusableName,
               "The Pronote session no longer answers; reconnect the profile to continue");
}

}  // namespace kavel::pronote::errors
