#pragma once
// What the teacher services need from one live Pronote session: a way to send a Pronote
// function and get its opened reply, the school's calendar values, the signed-in teacher's
// resource, and the attachment decoder. The real session adapts to this interface; tests
// give a scripted one.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "services/values.h"

namespace kavel::services {

// One Pronote function call: the function's data section and, when the function takes one,
// the `onglet` of the signature section.
struct PronoteRequest {
  std::string function;
  Json data = Json::object();
  std::optional<int> onglet;
};

struct PronoteReply {
  Json data = Json::object();  // the reply's data section (null when the reply has none)
  Json opened;                 // the whole opened reply object
};

// A term of the school year (instance parameters).
struct Period {
  std::string id;
  int kind = 0;
  std::string name;
  CivilDateTime startDate{};
  CivilDateTime endDate{};
};

// Session values the services read (instance parameters and login results).
struct SessionFacts {
  CivilDateTime firstMonday{};
  int blocksPerDay = 0;
  std::vector<std::string> endings;  // "HHhMM", one per block of the day
  std::vector<Period> periods;
  Json userResource = Json::object();  // {"G": kind, "L": name, "N": id}
  std::string serverUrl;               // cleaned base URL, no trailing slash
  bool advancedDiscussionEditor = false;
};

// A file fetched from the school's server with the session's connection.
struct FileReply {
  int status = 0;
  std::string contentType;  // empty when the server gave none
  std::string bytes;        // the body as received
};

class ServiceSession {
 public:
  virtual ~ServiceSession() = default;
  // Sends one function through the session's request queue; throws kavel::Error.
  virtual PronoteReply send(const PronoteRequest& request) = 0;
  // decodeAttachment of the Pronote client (entry -> {kind, name, url, id}).
  virtual Json decodeAttachment(const Json& entry) = 0;
  virtual const SessionFacts& facts() const = 0;
  // One GET of `url` on the session's own connection (not a Pronote function: the request
  // queue and order counter are not involved); throws kavel::Error when no answer came.
  virtual FileReply fetchFile(const std::string& url) = 0;
};

// The user resource as Pronote wants it in data sections: G, L, N in this order.
Json userResourceRef(const SessionFacts& facts);
// A period as sent to Pronote: N, G, L in this order.
Json periodRef(const Period& period);

}  // namespace kavel::services
