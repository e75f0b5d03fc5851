/*
 * Turns the JSON arguments of the page's fetch command into a RawRequest, runs it and turns the
 * response back into JSON. Headers or a redirection limit of the wrong shape end in a CommandError
 * before any request is made. Registration puts the command on the network lane.
 */
#include "http/http_commands.h"

#include <cstdint>
#include <limits>

#include "http/fetch.h"

namespace kavel {
namespace {

[[noreturn]] void badArgument(const char* name, const char* expected) {
  throw Error("CommandError", std::string("argument '") + name + "' must be " + expected);
}

http::HeaderList headerPairs(const Json& args) {
  http::HeaderList headers;
  auto it = args.find("headers");
  if (it == args.end() || it->is_null()) return headers;
  constexpr const char* kExpected = "a list of [name, value] text pairs or null";
  if (!it->is_array()) badArgument("headers", kExpected);
  for (const Json& pair : *it) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      badArgument("headers", kExpected);
    }
    headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return headers;
}

std::optional<std::uint32_t> maxRedirections(const Json& args) {
  auto it = args.find("maxRedirections");
  if (it == args.end() || it->is_null()) return std::nullopt;
  constexpr const char* kExpected = "an unsigned 32-bit integer or null";
  // is_number_integer is true for unsigned values too, so the unsigned branch comes first; read as
  // int64, a huge one could turn negative.
  if (it->is_number_unsigned()) {
    const auto n = it->get<std::uint64_t>();
    if (n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
  } else if (it->is_number_integer()) {
    const auto n = it->get<std::int64_t>();
    if (n >= 0 && n <= std::numeric_limits<std::uint32_t>::max()) {
      return static_cast<std::uint32_t>(n);
    }
  }
  // Reached by fractions, strings, negatives and numbers such as 4294967296; badArgument does not
  // return, so no return value is needed here.
  badArgument("maxRedirections", kExpected);
}

Json rawFetchCommand(const Json& args) {
  if (!args.is_object()) throw Error("CommandError", "arguments must be an object");
  http::RawRequest request;
  // rawBody and freshConnection keep their false defaults, so the page gets decoded text.
  request.url = requireString(args, "url");
  request.method = optionalString(args, "method");
  request.headers = headerPairs(args);
  request.body = optionalString(args, "body");
  request.maxRedirections = maxRedirections(args);

  const http::RawResponse response = http::rawFetch(request);
  // An array of pairs, since an object would merge repeated names such as set-cookie.
  Json headers = Json::array();
  for (const auto& [name, value] : response.headers) headers.push_back(Json::array({name, value}));
  Json result = Json::object();
  result["status"] = response.status;
  result["headers"] = std::move(headers);
  result["body"] = response.body;
  return result;
}

}  // namespace

void registerHttpCommands(CommandTable& table) {
  table.add("raw_fetch", rawFetchCommand, CommandLane::Network);
}

}  // namespace kavel
