#pragma once
// Every failure that crosses a boundary (core -> command bridge -> page, core -> CLI) carries
// a kind and a message. The kind is the error's name ("SessionExpiredError", "HttpError",
// "CommandError"...); the message is the text shown or mapped by the page. Messages often carry
// what a server sent, so they are made printable here once (valid UTF-8, no control
// characters): every error can be written to a terminal, a log or a JSON text.
#include <stdexcept>
#include <string>

#include "common/json.h"
#include "common/utf8_text.h"

namespace kavel {

class Error : public std::runtime_error {
 public:
  Error(std::string name, const std::string& message, Json extra = Json::object())
      : std::runtime_error(printableText(message)),
        name_(std::move(name)),
        extra_(std::move(extra)) {}

  const std::string& name() const noexcept { return name_; }
  // Additional members sent along with name and message (e.g. a pending identifier).
  const Json& extra() const noexcept { return extra_; }

  // {"name": ..., "message": ..., ...extra}
  Json toJson() const {
    Json j = Json::object();
    j["name"] = name_;
    j["message"] = what();
    for (auto& [k, v] : extra_.items()) j[k] = v;
    return j;
  }

 private:
  std::string name_;
  Json extra_;
};

}  // namespace kavel
