#pragma once
// Replies of the companion endpoints as the browser build's client reads them: JSON bodies,
// failures as {error (French, shown to the teacher), name (the kind), details}, the bearer
// token of the Authorization header, and JSON request bodies.
#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace kavel::web {

void sendJson(httplib::Response& res, int status, const Json& body);
// {error, name, details} with `status`.
void sendError(httplib::Response& res, int status, const std::string& name,
               const std::string& message, const std::string& details = "");

// The token of "Authorization: Bearer <token>", empty without one.
std::string bearerToken(const httplib::Request& req);

// The request's JSON body when it is an object; nullopt otherwise (absent or not JSON).
std::optional<Json> jsonObjectBody(const httplib::Request& req);

// A text member of `body`, empty when absent or not a text.
std::string textMember(const Json& body, const char* key);

// How a failure of the core is answered: an HTTP status and the French text the teacher reads.
struct FailureReply {
  int status;
  std::string message;
};
FailureReply failureReplyFor(const Error& error);
// Pronote sign-in failures (wrong password, closed account...) are not "session expired":
// they are answered with their own texts, 401 for refused credentials.
FailureReply signInFailureReplyFor(const Error& error);

// True for the kinds that mean the Pronote session behind a token is gone.
bool isSessionLost(const Error& error);

// Sends failureReplyFor(error) with the technical text as details.
void sendFailure(httplib::Response& res, const Error& error);

inline constexpr const char* kSessionExpired = "Session expirée";

}  // namespace kavel::web
