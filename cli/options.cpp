/*
 * Splits the argument list in two stages: global options up to the first word without leading
 * dashes, which becomes the command, then that command's own options. Global names are checked
 * here, while command option names are only collected and left to validateCommand. Environment
 * variables then fill in missing secrets, before the check that a password and a token are not
 * both present.
 */
#include "options.h"

#include <cstdlib>

namespace kavel::cli {

// Shown for --help and after each usage error. It is separate from the spec table in
// cli_commands.cpp, so a new command or option has to be added in both places.
const char* const kUsage =
    R"(usage: kavel-cli [--url URL] [--username NAME] [--password PASS | --token TOKEN]
                 [--device-uuid UUID] [--pin PIN] [--ent-html FILE] [--config FILE]
                 COMMAND [command options]
  (KAVEL_PASSWORD, KAVEL_TOKEN, KAVEL_PIN may replace the three secret options)
commands:
  login
  timetable [--date yyyy-mm-dd] [--format json|ics]      classes      periods
  services --class KEY [--period NAME]     students --class KEY [--period NAME]
  grades --class KEY [--service NAME] [--period NAME]
  bulletin --student NAME --class KEY [--period NAME]
  resources [--from yyyy-mm-dd] [--to yyyy-mm-dd]   resource --id ID   homework --id ID
  cahier-load --course ID --week N          cahier-save --file REQUEST.json
  attendance --course ID --date yyyy-mm-dd  attendance-save --file REQUEST.json
  discussions      messages --index N [--no-mark-read]      send --index N --content TEXT
  recipients [--kind K]      new-discussion --subject S --content C --recipients FILE.json
  attachment --url URL --out FILE   (a diary attachment or report card, saved to FILE)
)";

namespace {
// An empty variable counts as unset, so an empty KAVEL_TOKEN does not conflict with --password.
std::optional<std::string> fromEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}
}  // namespace

Options parseOptions(const std::vector<std::string>& args) {
  Options o;
  // Each entry points into `o`, so the loop below can store a value without a branch per option.
  const std::map<std::string, std::optional<std::string>*> globals = {
      {"--url", &o.url},
      {"--username", &o.username},
      {"--password", &o.password},
      {"--token", &o.token},
      {"--device-uuid", &o.deviceUuid},
      {"--pin", &o.pin},
      {"--ent-html", &o.entHtmlFile},
      {"--config", &o.configFile},
  };
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Help is recognised only ahead of the command. The empty message is what main tests to print
    // the usage with status 0.
    if (a == "-h" || a == "--help") throw UsageError{""};
    if (a.rfind("--", 0) != 0) break;
    std::string name = a, value;
    bool inlineValue = false;
    // Only the first '=' splits the word: `--password=a=b` gives the value "a=b".
    if (auto eq = a.find('='); eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      inlineValue = true;
    }
    auto it = globals.find(name);
    if (it == globals.end()) throw UsageError{"unknown option " + name};
    if (!inlineValue) {
      if (i + 1 >= args.size()) throw UsageError{"option " + name + " needs a value"};
      // The next word is taken whatever it looks like, so a value may itself begin with dashes. A
      // repeated option keeps its last value.
      value = args[++i];
    }
    *it->second = value;
  }
  if (i >= args.size()) throw UsageError{"missing command"};
  o.command = args[i++];
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The length test refuses a bare "--", which would leave an empty option name.
    if (a.rfind("--", 0) != 0 || a.size() < 3) throw UsageError{"unexpected argument " + a};
    std::string name = a.substr(2), value;
    if (auto eq = name.find('='); eq != std::string::npos) {
      // The value is cut out first, because the next line shortens `name` and `eq` would no longer
      // lie inside it.
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    } else if (name.rfind("no-", 0) == 0) {
      value = "";  // a negative flag takes no value
    } else {
      if (i + 1 >= args.size()) throw UsageError{"option --" + name + " needs a value"};
      value = args[++i];
    }
    o.commandOptions[name] = value;
  }
  // Read after the command line, so an explicit option wins over its variable.
  if (!o.password) o.password = fromEnv("KAVEL_PASSWORD");
  if (!o.token) o.token = fromEnv("KAVEL_TOKEN");
  if (!o.pin) o.pin = fromEnv("KAVEL_PIN");
  // Checked after the merge, so --password together with a non-empty KAVEL_TOKEN is refused as
  // well.
  if (o.password && o.token) throw UsageError{"give either a password or a token, not both"};
  return o;
}

}  // namespace kavel::cli
