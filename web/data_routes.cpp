// The data endpoints of the browser build: each one is a native command of the core (the same
// local functions the desktop calls), its query parameters or JSON body turned into the
// command's arguments, its plain record sent as the reply.
#include <httplib.h>

#include <vector>

#include "http_reply.h"
#include "routes.h"
#include "services/service_commands.h"

namespace kavel::web {
namespace {

enum class ArgType { Text, Integer };

// How one command argument is read from the query. With {{"class", "classId"}, "classKey", true},
// the query ?classId=4B gives {"classKey": "4B"}. The first name is also the one quoted in error
// texts, so `names` must not be empty.
struct Param {
  std::vector<const char*> names;  // query names, the first found wins
  const char* arg;                 // the command's argument
  bool required = false;
  ArgType type = ArgType::Text;
};

struct QueryRoute {
  const char* path;
  const char* command;
  std::vector<Param> params;
};

// Plain reads: GET path -> command with the query's values.
const std::vector<QueryRoute>& queryRoutes() {
  // Static because the handlers made in registerDataRoutes keep references to these elements and
  // use them at each request; a local or growing vector would leave them dangling.
  static const std::vector<QueryRoute> routes = {
      {"/api/timetable", "fetch_timetable", {{{"date"}, "date"}}},
      {"/api/gradebook/classes", "fetch_classes", {}},
      {"/api/gradebook/periods", "fetch_periods", {}},
      {"/api/gradebook/services",
       "fetch_services",
       {{{"class", "classId"}, "classKey", true}, {{"period"}, "period"}}},
      {"/api/gradebook/students",
       "fetch_students",
       {{{"class", "classId"}, "classKey", true}, {{"period"}, "period"}}},
      {"/api/gradebook/grades",
       "fetch_grades",
       {{{"class", "classId"}, "classKey", true},
        {{"service"}, "service"},
        {{"period"}, "period"}}},
      {"/api/discussions", "fetch_discussions_list", {}},
      {"/api/discussions/recipients",
       "fetch_recipients",
       {{{"kind"}, "kind", false, ArgType::Integer}}},
      {"/api/cahier/load",
       "cahier_load",
       {{{"courseId"}, "courseId", true}, {{"weekNumber"}, "weekNumber", true, ArgType::Integer}}},
      {"/api/attendance/sheet",
       "fetch_attendance_sheet",
       {{{"courseId"}, "courseId", true}, {{"date"}, "date", true}}},
      {"/api/attendance/pending", "fetch_pending_tasks", {}},
  };
  return routes;
}

// Bad input found before a command runs. It is not an Error, so outside checked() it would reach
// the std::exception branch of authed() and be answered 500 instead of 400.
class BadParameter : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The command's arguments from the query; throws BadParameter with a French text.
Json argumentsOf(const httplib::Request& req, const std::vector<Param>& params) {
  Json args = Json::object();
  for (const Param& p : params) {
    std::string value;
    // An empty value counts as absent, so ?class=&classId=4B falls through to the second name and
    // yields 4B.
    for (const char* name : p.names)
      if (req.has_param(name) && !req.get_param_value(name).empty()) {
        value = req.get_param_value(name);
        break;
      }
    // An optional parameter without a value is left out of the arguments altogether, so the
    // command sees a missing member and not an empty text.
    if (value.empty()) {
      if (p.required) throw BadParameter(std::string("Paramètre manquant : ") + p.names[0] + ".");
      continue;
    }
    if (p.type == ArgType::Integer) {
      size_t used = 0;
      long long number = 0;
      try {
        // stoll stops at the first character that is not part of the number and reports how many
        // it read: "12abc" gives 12 with `used` 2, which the size check below refuses because the
        // text has 5 characters.
        number = std::stoll(value, &used);
      } catch (const std::exception&) {
        // Covers both a text without digits and a number out of range. `value` is not empty here,
        // so 0 cannot equal its size and the check below throws.
        used = 0;
      }
      if (used != value.size())
        throw BadParameter(std::string("Paramètre invalide : ") + p.names[0] + ".");
      args[p.arg] = number;
    } else {
      args[p.arg] = value;
    }
  }
  return args;
}

// Wraps a handler: a BadParameter becomes 400.
AuthedHandler checked(AuthedHandler handler) {
  // Goes inside authed(), as authed(sessions, checked(...)). It catches BadParameter alone and
  // lets Error pass, because authed() must see a lost session to renew it and run the handler
  // again.
  return [handler = std::move(handler)](const Caller& c, const httplib::Request& req,
                                        httplib::Response& res) {
    try {
      handler(c, req, res);
    } catch (const BadParameter& e) {
      sendError(res, 400, "ValidationError", e.what());
    }
  };
}

// The JSON object body, or a BadParameter.
Json objectBody(const httplib::Request& req) {
  auto body = jsonObjectBody(req);
  if (!body) throw BadParameter("Le corps de la requête doit être un objet JSON.");
  return *body;
}

// A member that is not a text, such as a number, is reported as missing too, since textMember
// gives an empty text for it. A text made of spaces is accepted.
std::string requiredText(const Json& body, const char* key) {
  std::string value = textMember(body, key);
  if (value.empty()) throw BadParameter(std::string("Champ manquant : ") + key + ".");
  return value;
}

// yyyy-mm-dd of the Friday of the week starting on `monday` (a yyyy-mm-dd text).
std::string fridayOf(const std::string& monday) {
  int y = 0, m = 0, d = 0;
  // The size test refuses trailing text and shortened fields such as 2024-1-29, which sscanf alone
  // would let through.
  if (monday.size() != 10 || std::sscanf(monday.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3)
    throw BadParameter("Paramètre invalide : week.");
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  // The day may run past the end of the month; timegm below normalises the fields in place. For
  // 2024-01-29 the day becomes 33, which turns into 2024-02-02.
  t.tm_mday = d + 4;
  // At noon UTC the result is never -1, which would be one second before the epoch, so -1 below
  // can only mean a failure.
  t.tm_hour = 12;
  if (timegm(&t) == -1) throw BadParameter("Paramètre invalide : week.");
  // Three ints of at most 11 characters, two dashes and the final zero need 36 bytes, so the text
  // is never cut.
  char out[40];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return out;
}

// Reads a discussion by its identifier; the account's discussion cache is filled first when
// this session has not listed the discussions yet (after a renewal, for instance).
Json withDiscussionCache(const Caller& c, const std::function<Json()>& call) {
  // Only a ServiceError leads to listing the discussions and calling again, once. Other kinds go
  // straight up, so authed() can still renew a lost session. If the listing or the second call
  // fails, that error is the one answered.
  try {
    return call();
  } catch (const Error& e) {
    if (e.name() != "ServiceError") throw;
    c.run("fetch_discussions_list");
    return call();
  }
}

}  // namespace

// The handlers keep references to `ctx` and to its session store, so both must live as long as the
// server can answer requests. Routes without checked() raise no BadParameter of their own.
void registerDataRoutes(httplib::Server& server, RouteContext& ctx) {
  WebSessions& sessions = ctx.sessions;
  for (const QueryRoute& route : queryRoutes()) {
    // Compared as a std::string because two char pointers would be compared by address. The flag
    // is worked out once per route at registration, not at each request.
    const bool labelled = std::string(route.path) == "/api/discussions";
    server.Get(route.path,
               authed(sessions,
                      checked([&route, &ctx, labelled](const Caller& c, const httplib::Request& req,
                                                       httplib::Response& res) {
                        // `route` refers to an element of the static table, not to the loop
                        // variable, so it stays valid after this function returns.
                        Json reply = c.run(route.command, argumentsOf(req, route.params));
                        // The core's reply has no companion labels; they are added here, under the
                        // teacher's key, before the reply is sent.
                        if (labelled) ctx.labels.mergeInto(c.account->teacherKey(), reply);
                        sendJson(res, 200, reply);
                      })));
  }

  // The timetable week as an iCalendar text (the timetable screen's export in a browser).
  server.Get(
      "/api/timetable/ics",
      authed(sessions,
             checked([](const Caller& c, const httplib::Request& req, httplib::Response& res) {
               Json ics = c.run("export_timetable_ics", argumentsOf(req, {{{"date"}, "date"}}));
               // The calendar text travels as the `ics` member of a JSON object, not as a calendar
               // file, so the client has to take it out.
               sendJson(res, 200, Json{{"ics", ics}});
             })));

  // The report card, with the signed-in teacher's identifier (rows of their subjects are
  // highlighted) and the PDF behind a ticket the browser can open as a plain link.
  server.Get("/api/gradebook/bulletin",
             authed(sessions, checked([](const Caller& c, const httplib::Request& req,
                                         httplib::Response& res) {
                      Json reply = c.run("fetch_bulletin",
                                         argumentsOf(req, {{{"student"}, "student", true},
                                                           {{"class", "classId"}, "classKey", true},
                                                           {{"period"}, "period"}}));
                      const auto context = services::currentContext(c.core->registry);
                      const auto& facts = context.session->facts();
                      // `facts` is const, and reading a missing key of a const JSON object is
                      // undefined, so the presence test must stay ahead of the read.
                      if (facts.userResource.contains("N"))
                        reply["currentUserId"] = facts.userResource["N"];
                      // The client gets a local link with a ticket in place of the address given
                      // by the core; the PDF route trades the ticket back for that address. The
                      // type test comes before get<std::string>(), which throws on a member that
                      // is not a text. An absent or empty `url` is left as it is.
                      if (reply.is_object() && reply.contains("url") && reply["url"].is_string() &&
                          !reply["url"].get<std::string>().empty())
                        reply["url"] = "/api/gradebook/bulletin/pdf?ticket=" +
                                       c.account->ticketFor(reply["url"].get<std::string>());
                      sendJson(res, 200, reply);
                    })));

  // Week resources: a range of days, or the school week of a Monday (the diary screen).
  server.Get("/api/assignments",
             authed(sessions, checked([](const Caller& c, const httplib::Request& req,
                                         httplib::Response& res) {
                      Json args = argumentsOf(req, {{{"from"}, "from"}, {{"to"}, "to"}});
                      // A non-empty `week` replaces `from` and `to` entirely. ?week=2024-01-29
                      // asks for 2024-01-29 to 2024-02-02. It is not checked to be a Monday: the
                      // range simply ends four days after the given date.
                      if (req.has_param("week") && !req.get_param_value("week").empty()) {
                        const std::string monday = req.get_param_value("week");
                        args = Json{{"from", monday}, {"to", fridayOf(monday)}};
                      }
                      sendJson(res, 200, c.run("fetch_resources", args));
                    })));
  // The captured segment cannot contain a slash and the pattern must match the whole path, so the
  // /homework address does not fall into this route.
  server.Get(
      R"(/api/assignments/resource/([^/]+))",
      authed(sessions, [](const Caller& c, const httplib::Request& req, httplib::Response& res) {
        sendJson(res, 200, c.run("fetch_resource_by_id", Json{{"id", req.matches[1].str()}}));
      }));
  server.Get(
      R"(/api/assignments/resource/([^/]+)/homework)",
      authed(sessions, [](const Caller& c, const httplib::Request& req, httplib::Response& res) {
        sendJson(res, 200, c.run("fetch_resource_homework", Json{{"id", req.matches[1].str()}}));
      }));

  server.Post("/api/cahier/save",
              authed(sessions, checked([](const Caller& c, const httplib::Request& req,
                                          httplib::Response& res) {
                       Json report = c.run("cahier_save", Json{{"request", objectBody(req)}});
                       // The command may return null; the client then receives an empty object, so
                       // the reply is not a bare null.
                       sendJson(res, 200, report.is_null() ? Json::object() : report);
                     })));

  // The save request with its date as yyyy-mm-dd; the week number is computed by the core.
  server.Post("/api/attendance/sheet",
              authed(sessions, checked([](const Caller& c, const httplib::Request& req,
                                          httplib::Response& res) {
                       Json sheet = objectBody(req);
                       sheet.erase("weekNumber");
                       c.run("save_attendance_sheet", Json{{"sheet", sheet}});
                       sendJson(res, 200, Json{{"success", true}});
                     })));

  server.Get(
      R"(/api/discussions/([^/]+)/messages)",
      authed(sessions, [](const Caller& c, const httplib::Request& req, httplib::Response& res) {
        const Json args{{"participantsMessageID", req.matches[1].str()}};
        sendJson(res, 200,
                 withDiscussionCache(c, [&] { return c.run("fetch_discussion_detail", args); }));
      }));
  server.Post(
      R"(/api/discussions/([^/]+)/send)",
      authed(sessions,
             checked([](const Caller& c, const httplib::Request& req, httplib::Response& res) {
               const Json body = objectBody(req);
               const Json args{{"participantsMessageID", req.matches[1].str()},
                               {"content", requiredText(body, "content")}};
               withDiscussionCache(c, [&] { return c.run("send_discussion_message", args); });
               sendJson(res, 200, Json{{"success", true}});
             })));
  server.Post(
      "/api/discussions/new",
      authed(sessions,
             checked([](const Caller& c, const httplib::Request& req, httplib::Response& res) {
               const Json body = objectBody(req);
               // The order of these tests matters: `body` is const, so its member may be read only
               // once contains() has confirmed it. An empty list is refused like a missing one.
               if (!body.contains("recipients") || !body["recipients"].is_array() ||
                   body["recipients"].empty())
                 throw BadParameter("Choisissez au moins un destinataire.");
               // The subject is optional and sent as an empty text when absent, while an empty
               // content is refused with 400 before the command runs.
               c.run("create_new_discussion", Json{{"subject", textMember(body, "subject")},
                                                   {"content", requiredText(body, "content")},
                                                   {"recipients", body["recipients"]}});
               sendJson(res, 200, Json{{"success", true}});
             })));
}

}  // namespace kavel::web
