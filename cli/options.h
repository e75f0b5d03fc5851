#pragma once
// Command line of kavel-cli: global sign-in options, one command, its options.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kavel::cli {

struct Options {
  std::optional<std::string> url;
  std::optional<std::string> username;
  std::optional<std::string> password;  // --password or KAVEL_PASSWORD
  std::optional<std::string> token;     // --token or KAVEL_TOKEN
  std::optional<std::string> deviceUuid;
  std::optional<std::string> pin;  // --pin or KAVEL_PIN
  std::optional<std::string> entHtmlFile;
  std::optional<std::string> configFile;
  std::string command;
  // Command options by name without the leading dashes ("class" -> "4B"); flags map to "".
  std::map<std::string, std::string> commandOptions;
};

// Thrown for a malformed command line (exit status 2).
struct UsageError {
  std::string message;
};

// Parses argv (without the program name). Secrets missing from the command line are taken
// from the environment (KAVEL_PASSWORD, KAVEL_TOKEN, KAVEL_PIN).
Options parseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace kavel::cli
