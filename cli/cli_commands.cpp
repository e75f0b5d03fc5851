/*
 * Turns a parsed command line into calls on the native command table and the results into text to
 * print. One static list of specs drives both steps: validateCommand checks option names, required
 * options and the --format value against it, then runCommand uses the same entry to build the JSON
 * arguments and choose the native command. Validation has to come first, because runCommand does
 * not repeat those checks. Number syntax and input files are examined only while the arguments are
 * built, which main reaches after sign-in. Command-line mistakes surface as UsageError, file
 * problems and unregistered native commands as Error.
 */
#include "cli_commands.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "pronote/crypto.h"
#include "session/native_commands.h"

namespace kavel::cli {
namespace {

// Decides how the option's text becomes a JSON value: passed on as it is, parsed as a number,
// replaced by the parsed content of the file it names, or, for NegatedFlag, true when the option
// is absent.
enum class Kind { Text, Integer, JsonFile, NegatedFlag };

struct Arg {
  const char* option;  // command-line option without dashes
  // An empty name keeps the option out of the native arguments while validateCommand still accepts
  // it.
  const char* name;    // argument name of the native command
  Kind kind;
  bool required;
};

struct CommandSpec {
  const char* cli;
  const char* native;  // empty for `login`
  std::vector<Arg> args;
  // Commands addressing a discussion by its index need the list in the account's cache.
  bool needsDiscussionList = false;
};

const std::vector<CommandSpec>& commandSpecs() {
  // Built on the first call and never changed afterwards, so the references specOf hands out stay
  // valid for the rest of the run.
  static const std::vector<CommandSpec> specs = {
      {"login", "", {}},
      {"timetable",
       "fetch_timetable",
       {{"date", "date", Kind::Text, false}, {"format", "", Kind::Text, false}}},
      {"classes", "fetch_classes", {}},
      {"periods", "fetch_periods", {}},
      {"services",
       "fetch_services",
       {{"class", "classKey", Kind::Text, true}, {"period", "period", Kind::Text, false}}},
      {"students",
       "fetch_students",
       {{"class", "classKey", Kind::Text, true}, {"period", "period", Kind::Text, false}}},
      {"grades",
       "fetch_grades",
       {{"class", "classKey", Kind::Text, true},
        {"service", "service", Kind::Text, false},
        {"period", "period", Kind::Text, false}}},
      {"bulletin",
       "fetch_bulletin",
       {{"student", "student", Kind::Text, true},
        {"class", "classKey", Kind::Text, true},
        {"period", "period", Kind::Text, false}}},
      {"resources",
       "fetch_resources",
       {{"from", "from", Kind::Text, false}, {"to", "to", Kind::Text, false}}},
      {"resource", "fetch_resource_by_id", {{"id", "id", Kind::Text, true}}},
      {"homework", "fetch_resource_homework", {{"id", "id", Kind::Text, true}}},
      {"cahier-load",
       "cahier_load",
       {{"course", "courseId", Kind::Text, true}, {"week", "weekNumber", Kind::Integer, true}}},
      {"cahier-save", "cahier_save", {{"file", "request", Kind::JsonFile, true}}},
      {"attendance",
       "fetch_attendance_sheet",
       {{"course", "courseId", Kind::Text, true}, {"date", "date", Kind::Text, true}}},
      {"attendance-save", "save_attendance_sheet", {{"file", "sheet", Kind::JsonFile, true}}},
      {"discussions", "fetch_discussions_list", {}},
      {"messages",
       "fetch_discussion_messages_by_index",
       {{"index", "index", Kind::Integer, true},
        {"no-mark-read", "markAsRead", Kind::NegatedFlag, false}},
       true},
      {"send",
       "send_discussion_message_by_index",
       {{"index", "index", Kind::Integer, true}, {"content", "content", Kind::Text, true}},
       true},
      {"recipients", "fetch_recipients", {{"kind", "kind", Kind::Integer, false}}},
      {"new-discussion",
       "create_new_discussion",
       {{"subject", "subject", Kind::Text, true},
        {"content", "content", Kind::Text, true},
        {"recipients", "recipients", Kind::JsonFile, true}}},
      {"attachment",
       "download_attachment",
       {{"url", "url", Kind::Text, true}, {"out", "", Kind::Text, true}}},
  };
  return specs;
}

// Matches the exact name by linear search. Throwing UsageError here lets validateCommand reject a
// mistyped command before main signs in.
const CommandSpec& specOf(const std::string& name) {
  for (const auto& s : commandSpecs())
    if (name == s.cli) return s;
  throw UsageError{"unknown command " + name};
}

Json readJsonFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("FileError", "Impossible de lire le fichier " + path);
  std::ostringstream s;
  s << in.rdbuf();
  // The last argument turns parser exceptions off: bad text gives a discarded value, reported
  // below with the file's path. An empty file ends there too, since empty text is not JSON.
  Json j = Json::parse(s.str(), nullptr, false);
  if (j.is_discarded())
    throw Error("FileError", "Le fichier " + path + " n'est pas du JSON valide");
  return j;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the single check below catches a failed open, write or
  // flush. Without it, a full disk could go unnoticed until the destructor, which reports nothing.
  out.close();
  if (!out) throw Error("FileError", "Impossible d'écrire le fichier " + path);
}

long long parseInteger(const std::string& option, const std::string& text) {
  try {
    size_t used = 0;
    long long v = std::stoll(text, &used);
    // stoll stops at the first character that is not a digit, so the whole text must have been
    // used: "12" uses 2 of 2 and passes, "12a" uses 2 of 3 and is refused. Empty or out-of-range
    // text throws and reaches the same UsageError.
    if (used == text.size()) return v;
  } catch (const std::exception&) {
  }
  throw UsageError{"--" + option + " takes a whole number"};
}

// Walks the spec rather than the given options, so the arguments keep the spec's order. An omitted
// option is left out instead of being sent as null. For example, `messages --index 3` gives
// {"index": 3, "markAsRead": true}.
Json nativeArguments(const CommandSpec& command, const Options& o) {
  Json args = Json::object();
  for (const Arg& a : command.args) {
    auto it = o.commandOptions.find(a.option);
    // Must precede the check for an absent option, because absence has a meaning here: without
    // --no-mark-read, markAsRead is sent as true; with it, as false.
    if (a.kind == Kind::NegatedFlag) {
      args[a.name] = it == o.commandOptions.end();
      continue;
    }
    if (it == o.commandOptions.end()) continue;
    if (!*a.name) continue;  // handled by the CLI itself (--format, --out)
    switch (a.kind) {
      case Kind::Text:
        args[a.name] = it->second;
        break;
      case Kind::Integer:
        args[a.name] = parseInteger(a.option, it->second);
        break;
      case Kind::JsonFile:
        args[a.name] = readJsonFile(it->second);
        break;
      case Kind::NegatedFlag:
        break;
    }
  }
  return args;
}

// Indented JSON text; a text that is not valid UTF-8 is printed with U+FFFD, never refused.
std::string printed(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// Looks only at the option strings and opens no file, so it can run before a session exists.
void validateCommand(const Options& o) {
  const CommandSpec& command = specOf(o.command);
  for (const auto& [option, value] : o.commandOptions) {
    bool known = false;
    for (const Arg& a : command.args) known = known || option == a.option;
    if (!known) throw UsageError{o.command + " has no option --" + option};
  }
  // Required means present: an option given with an empty value, as in `--class=`, satisfies this
  // check.
  for (const Arg& a : command.args)
    if (a.required && !o.commandOptions.count(a.option))
      throw UsageError{o.command + " needs --" + a.option};
  // Only `timetable` lists this option, and the loop above has already refused it elsewhere.
  // Leaving it out means JSON.
  if (auto f = o.commandOptions.find("format");
      f != o.commandOptions.end() && f->second != "json" && f->second != "ics")
    throw UsageError{"--format is json or ics"};
}

Json printableOutcome(const session::LoginOutcome& outcome) {
  Json j = outcome.toJson();
  if (outcome.refreshInfo) {
    auto& r = j["refreshInfo"];
    r.erase("hasToken");
    const std::string& token = outcome.refreshInfo->token;
    // Replaces anything already stored under this key, so the token's text is not printed. A
    // 12-character token appears as {"present": true, "length": 12}.
    r["token"] = Json{{"present", !token.empty()}, {"length", token.size()}};
  }
  return j;
}

std::string runCommand(const Options& o, const session::LoginOutcome& outcome,
                       session::SessionManager& manager) {
  const CommandSpec& command = specOf(o.command);
  // An empty native name marks the command answered by the sign-in itself, so no table is built
  // for it.
  if (!*command.native) return printed(printableOutcome(outcome));

  CommandTable table;
  session::registerNativeCommands(table, manager);
  auto call = [&table](const std::string& name, const Json& args) {
    const CommandFn* fn = table.find(name);
    if (!fn) throw Error("CommandError", "commande inconnue : " + name);
    return (*fn)(args);
  };
  // The result is dropped; the call is made for the cached list and must come before the indexed
  // command. If it throws, `send` stops before its message goes out.
  if (command.needsDiscussionList) call("fetch_discussions_list", Json::object());
  // The arguments are built before the native command starts, so a malformed number or unreadable
  // file stops it from running. A discussion list requested above has been fetched by then.
  Json result = call(command.native, nativeArguments(command, o));
  // The calendar text comes from a second command fed with the first one's result. It is returned
  // raw, because printed() would quote it and escape its line breaks.
  if (auto f = o.commandOptions.find("format"); f != o.commandOptions.end() && f->second == "ics")
    return call("timetable_to_ics", Json{{"timetable", result}}).get<std::string>();
  // The decoded bytes go to the file, and the printed JSON carries the path in place of the base64
  // text. A failed write throws before any result is printed.
  if (auto out = o.commandOptions.find("out"); out != o.commandOptions.end()) {
    writeFile(out->second, pronote::base64Decode(result["base64"].get<std::string>()));
    result.erase("base64");
    result["path"] = out->second;
  }
  return printed(result);
}

}  // namespace kavel::cli
