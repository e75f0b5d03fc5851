/*
 * Reads typed values out of a command's JSON arguments. The readers share one lookup that treats a
 * missing member, a null and a non-object argument alike, then check the type without converting:
 * the text "3" is not accepted as an integer.
 */
#include "bridge/command_table.h"

namespace kavel {
namespace {
[[noreturn]] void badArgument(const char* name, const char* expected) {
  throw Error("CommandError", std::string("argument '") + name + "' must be " + expected);
}
// The result points into `args` and is valid only while that value lives unchanged.
const Json* member(const Json& args, const char* name) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return nullptr;
  return &*it;
}
}  // namespace

std::string requireString(const Json& args, const char* name) {
  const Json* v = member(args, name);
  if (!v || !v->is_string()) badArgument(name, "a text");
  return v->get<std::string>();
}

std::optional<std::string> optionalString(const Json& args, const char* name) {
  const Json* v = member(args, name);
  if (!v) return std::nullopt;
  if (!v->is_string()) badArgument(name, "a text or null");
  return v->get<std::string>();
}

bool optionalBool(const Json& args, const char* name, bool fallback) {
  const Json* v = member(args, name);
  if (!v) return fallback;
  // The fallback covers a missing or null member only; a wrong type still throws.
  if (!v->is_boolean()) badArgument(name, "a boolean or null");
  return v->get<bool>();
}

std::optional<long long> optionalInteger(const Json& args, const char* name) {
  const Json* v = member(args, name);
  if (!v) return std::nullopt;
  // A number written as 3.0 is stored as floating point and is refused.
  if (!v->is_number_integer()) badArgument(name, "an integer or null");
  return v->get<long long>();
}

long long requireInteger(const Json& args, const char* name) {
  auto v = optionalInteger(args, name);
  if (!v) badArgument(name, "an integer");
  return *v;
}

}  // namespace kavel
