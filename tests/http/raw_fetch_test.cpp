/*
 * Tests the single-request fetch function and the "raw_fetch" command built on it, against a local
 * server. Each route shows one aspect of the exchange: an echo of the request, redirect chains,
 * repeated or odd headers, bodies made of chosen bytes, and the client port of each connection.
 * The fixture joins a path to the server's address and calls the function directly. A derived
 * fixture goes through the command table with JSON arguments instead, to check the argument errors
 * and the shape of the result.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "bridge/command_table.h"
#include "common/error.h"
#include "http/fetch.h"
#include "http/http_commands.h"
#include "test_server.h"

namespace kavel::http {
namespace {

using ::testing::HasSubstr;

// The request as the server saw it, as JSON, so that tests can look at every detail.
void echo(const httplib::Request& req, httplib::Response& res) {
  Json headers = Json::array();
  for (const auto& [name, value] : req.headers) {
    // cpp-httplib adds these entries to the request on its own; the client did not send them.
    if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" &&
        name != "LOCAL_PORT") {
      // Pairs in a list, not an object, so that a header sent twice shows up twice and in order.
      headers.push_back(Json::array({name, value}));
    }
  }
  res.set_content(Json{{"method", req.method}, {"headers", headers}, {"body", req.body}}.dump(),
                  "application/json");
}

// Lowers the echoed names only, so the name passed in must already be in lower case.
std::vector<std::string> valuesOf(const Json& echoed, const std::string& name) {
  std::vector<std::string> values;
  for (const auto& pair : echoed["headers"]) {
    std::string n = pair[0];
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (n == name) values.push_back(pair[1]);
  }
  return values;
}

// Works byte by byte on unsigned values, so the shift and the mask give two digits from 0 to 15. A
// semicolon is 0x3B and becomes %3B, so "text/plain; charset=x" turns into
// "text/plain%3B%20charset%3Dx".
std::string percentEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '/' || c == '.') {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'%', hex[c >> 4], hex[c & 15]};
    }
  }
  return out;
}

// Every test gets its own server and an empty ports_. Handlers run on the server's threads, so
// ports_ is read and written under mutex_.
class RawFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = server_.routes();
    r.Get("/echo", echo);
    r.Post("/echo", echo);
    // /redirect/n takes n redirections to reach the page that says "arrived", so the number in the
    // path is the length of the chain.
    r.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1]);
      if (n == 0) {
        res.set_content("arrived", "text/plain");
      } else {
        res.status = 302;
        res.set_header("Location", "/redirect/" + std::to_string(n - 1));
      }
    });
    r.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/redirect/0");
      // This header, the body and the HTML type belong to the hop alone. Any of them in the final
      // result would show that the two responses were mixed.
      res.set_header("X-Hop", "1");
      res.set_content("moved", "text/html");
    });
    r.Get("/cookies", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "a=1; Path=/");
      res.set_header("Set-Cookie", "b=2");
      res.set_content("", "text/plain");
    });
    r.Get("/bytes", [](const httplib::Request& req, httplib::Response& res) {
      // Body bytes and content type chosen by the test (hex-encoded body).
      std::string body;
      const std::string hex = req.get_param_value("hex");
      // Two digits make one byte: "e9" gives 0xE9. The bound i + 1 < size leaves out a lone last
      // digit.
      for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        body.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      }
      res.set_content(body, req.get_param_value("type").c_str());
    });
    r.Get("/odd-header", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Plain", "a\tb ~");
      res.set_header("X-Accent", "caf\xC3\xA9");
      res.set_content("", "text/plain");
    });
    r.Get("/connection", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // The client's port tells connections apart: a reused connection repeats its port, and the
      // set does not grow.
      ports_.insert(req.remote_port);
      res.set_content("ok", "text/plain");
    });
    server_.start();
  }

  // The request is taken by value and its url is overwritten, so tests set the other fields only.
  RawResponse fetch(const std::string& path, RawRequest request = {}) {
    request.url = server_.url(path);
    return rawFetch(request);
  }

  // Returns the first exact match. Tests ask in lower case because that is how the response names
  // are expected to arrive.
  static std::optional<std::string> header(const RawResponse& r, const std::string& name) {
    for (const auto& [n, v] : r.headers) {
      if (n == name) return v;
    }
    return std::nullopt;
  }

  test::TestServer server_;
  std::mutex mutex_;
  std::set<int> ports_;
};

TEST_F(RawFetch, RedirectPolicy) {
  struct Case {
    std::optional<std::uint32_t> maxRedirections;
    int chain;
    int status;
    std::optional<std::string> location;
  };
  // Each followed chain stays within its limit. With 3 allowed, a chain of 3 sits right on the
  // edge, and the chain of 10 does the same for the default that applies when no limit is given.
  const Case cases[] = {
      {0, 1, 302, "/redirect/0"},  // none followed: the 3xx as it is
      {std::nullopt, 1, 200, std::nullopt},
      {std::nullopt, 10, 200, std::nullopt},
      {3, 3, 200, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chain);
    RawRequest request;
    request.maxRedirections = c.maxRedirections;
    const RawResponse r = fetch("/redirect/" + std::to_string(c.chain), request);
    EXPECT_EQ(r.status, c.status);
    // Also checks absence: once the chain has been followed, the expected value is nullopt, so no
    // hop's location may remain.
    EXPECT_EQ(header(r, "location"), c.location);
    if (c.status == 200) {
      EXPECT_EQ(r.body, "arrived");
    }
  }
}

TEST_F(RawFetch, TooManyRedirectsIsAnError) {
  // Both chains are one longer than allowed: 11 against the default of ten, and 4 against an
  // explicit 3.
  for (auto [limit, chain] :
       {std::pair<std::optional<std::uint32_t>, int>{std::nullopt, 11}, {3, 4}}) {
    RawRequest request;
    request.maxRedirections = limit;
    try {
      fetch("/redirect/" + std::to_string(chain), request);
      ADD_FAILURE() << "no error for a chain of " << chain;
    } catch (const Error& e) {
      EXPECT_EQ(e.name(), "HttpError");
      EXPECT_THAT(e.what(), HasSubstr("redirect"));
      // Matches the common start of the addresses, so the test does not depend on which hop the
      // message names.
      EXPECT_THAT(e.what(), HasSubstr(server_.url("/redirect/")));
    }
  }
}

TEST_F(RawFetch, FinalResponseOnly) {
  const RawResponse r = fetch("/moved");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "arrived");
  EXPECT_EQ(header(r, "location"), std::nullopt);
  EXPECT_EQ(header(r, "x-hop"), std::nullopt);
  EXPECT_EQ(header(r, "content-type"), "text/plain");
  for (const auto& [name, value] : r.headers) {
    for (char c : name) EXPECT_FALSE(c >= 'A' && c <= 'Z') << name;
  }
}

TEST_F(RawFetch, EverySetCookieLineIsAnEntry) {
  const RawResponse r = fetch("/cookies");
  std::vector<std::string> cookies;
  for (const auto& [n, v] : r.headers) {
    if (n == "set-cookie") cookies.push_back(v);
  }
  EXPECT_EQ(cookies, (std::vector<std::string>{"a=1; Path=/", "b=2"}));
  // The braces fill the members in the order body, status, headers.
  FetchResponse wrapped{r.body, r.status, r.headers};
  // get ignores the case of the name and joins repeated values with a comma. Cookies also need
  // getSetCookie, because a cookie's Expires date may contain a comma and a joined text could not
  // be split reliably.
  EXPECT_EQ(wrapped.get("Set-Cookie"), "a=1; Path=/, b=2");
  EXPECT_EQ(wrapped.getSetCookie(), cookies);
  EXPECT_EQ(wrapped.get("X-Missing"), std::nullopt);
}

TEST_F(RawFetch, HeaderValuesOutsideVisibleAsciiAreEmpty) {
  const RawResponse r = fetch("/odd-header");
  EXPECT_EQ(header(r, "x-plain"), "a\tb ~");
  // The header must still be listed, with an empty value. A dropped header would give nullopt and
  // fail here.
  EXPECT_EQ(header(r, "x-accent"), "");
}

TEST_F(RawFetch, BodyIsDecodedByDeclaredCharsetAndBom) {
  struct Case {
    const char* hex;
    const char* type;
    const char* expected;
  };
  // A byte order mark wins over the declared charset, as in the fourth case. In the third, ff fe
  // selects little-endian UTF-16, 68 00 is "h", and the odd last byte 69 becomes U+FFFD. In the
  // last, ff and the cut sequence e2 82 give one U+FFFD each.
  const Case cases[] = {
      {"636166e9", "text/plain; charset=ISO-8859-1", "caf\xC3\xA9"},
      {"efbbbf68656c6c6f", "text/plain", "hello"},
      {"fffe680069", "text/plain", "h\xEF\xBF\xBD"},
      {"feff00680069", "text/plain; charset=iso-8859-1", "hi"},
      {"61ff62e282", "text/plain; charset=utf-8",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    // The type holds a blank, a semicolon and an equals sign, so it is encoded to reach the server
    // as one query value.
    const RawResponse r =
        fetch(std::string("/bytes?hex=") + c.hex + "&type=" + percentEncode(c.type));
    EXPECT_EQ(r.body, c.expected);
  }
}

TEST_F(RawFetch, MethodHeadersAndBody) {
  struct Case {
    std::optional<std::string> method;
    std::optional<std::string> body;
    const char* sentMethod;
    const char* sentBody;
  };
  // Only the exact text "POST" sends a POST. Lower case, another method or no method at all goes
  // out as GET, and a POST without a body is sent with an empty one.
  const Case cases[] = {
      {"POST", "d\xC3\xA9j\xC3\xA0", "POST", "d\xC3\xA9j\xC3\xA0"},
      {"POST", std::nullopt, "POST", ""},
      {"post", std::nullopt, "GET", ""},
      {"PUT", std::nullopt, "GET", ""},
      {std::nullopt, std::nullopt, "GET", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method.value_or("null"));
    RawRequest request;
    request.method = c.method;
    request.body = c.body;
    // The repeated name checks that both values arrive in order. The lower-case user-agent must
    // arrive as the single one, with no default beside it.
    request.headers = {{"X-Rep", "1"}, {"user-agent", "mine"}, {"X-Rep", "2"}};
    const Json echoed = Json::parse(fetch("/echo", request).body);
    EXPECT_EQ(echoed["method"], c.sentMethod);
    EXPECT_EQ(echoed["body"], c.sentBody);
    EXPECT_EQ(valuesOf(echoed, "x-rep"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(valuesOf(echoed, "user-agent"), std::vector<std::string>{"mine"});
    // HTTP libraries may add headers of their own: libcurl, for one, gives a POST a form content
    // type unless told otherwise. Only what the caller asked for may arrive.
    EXPECT_TRUE(valuesOf(echoed, "content-type").empty());
    EXPECT_TRUE(valuesOf(echoed, "expect").empty());
    EXPECT_TRUE(valuesOf(echoed, "cookie").empty());
  }
}

TEST_F(RawFetch, EveryCallHasItsOwnConnection) {
  // Three calls in a row would share one port if connections were kept alive and reused, so three
  // distinct ports are required below.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fetch("/connection").status, 200);
  std::lock_guard lock(mutex_);
  EXPECT_EQ(ports_.size(), 3u);
}

TEST(RawFetchFailure, ClientErrorTexts) {
  struct Case {
    RawRequest request;
    const char* fragment;
  };
  RawRequest injected;
  injected.url = "http://127.0.0.1:1/";
  // The line break would end this header and start a second one, X-B. The address is one that
  // refuses connections, so getting the header error instead of the connection error shows which
  // check comes first.
  injected.headers = {{"X-A", "1\r\nX-B: 2"}};
  // The four empty braces leave the members after url at their defaults. In the first case the
  // address has no path, and the message is expected to show it with the slash added; text that is
  // not an address is quoted as given.
  const Case cases[] = {
      {{"http://127.0.0.1:1", {}, {}, {}, {}},
       "error sending request for url (http://127.0.0.1:1/): Couldn't connect to server"},
      {{"not a url", {}, {}, {}, {}}, "error sending request for url (not a url): "},
      {{"file:///etc/passwd", {}, {}, {}, {}}, "error sending request for url (file:///etc/"},
      {injected, "invalid HTTP header value for 'X-A'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.url);
    try {
      rawFetch(c.request);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.name(), "HttpError");
      EXPECT_THAT(e.what(), HasSubstr(c.fragment));
    }
  }
}

// Inherits the server and ports_, so the command tests can also tell whether a connection was
// made.
class RawFetchCommand : public RawFetch {
 protected:
  Json call(const Json& args) {
    // The table is local to the call and fn points into it, so the command has to run before this
    // method returns.
    CommandTable table;
    registerHttpCommands(table);
    const CommandFn* fn = table.find("raw_fetch");
    // GoogleTest's fatal assertions need a function returning void, hence an exception here.
    if (!fn) throw std::runtime_error("raw_fetch not registered");
    return (*fn)(args);
  }
};

TEST_F(RawFetchCommand, ResultShape) {
  // Null for method and body counts as not given. A limit of 0 keeps the 302 itself, so its
  // location header can be looked for in the result.
  const Json result = call({{"url", server_.url("/redirect/1")},
                            {"method", nullptr},
                            {"headers", Json::array({Json::array({"X-A", "b"})})},
                            {"body", nullptr},
                            {"maxRedirections", 0}});
  ASSERT_EQ(result.size(), 3u);
  // The keys are read by position, so their order is checked as well: status, headers, body. That
  // needs a Json type that keeps insertion order, as sorted keys would put body first.
  auto it = result.begin();
  EXPECT_EQ(it.key(), "status");
  EXPECT_EQ(*it, 302);
  ++it;
  EXPECT_EQ(it.key(), "headers");
  EXPECT_TRUE(it->is_array());
  // Each header must be a two-element list of name and value, the same form the command takes as
  // input.
  EXPECT_TRUE(std::find(it->begin(), it->end(), Json::array({"location", "/redirect/0"})) !=
              it->end());
  ++it;
  EXPECT_EQ(it.key(), "body");
  EXPECT_EQ(*it, "");
}

TEST_F(RawFetchCommand, ArgumentErrorsComeBeforeAnyRequest) {
  const std::string url = server_.url("/connection");
  // The cases after the first two use a working address, so an argument let through by mistake
  // would reach the server. For the limit, 4294967296 is 2^32, one more than an unsigned 32-bit
  // integer can hold; a negative and a fractional number are refused with the same text.
  const std::pair<Json, const char*> cases[] = {
      {Json::object(), "argument 'url' must be a text"},
      {{{"url", 5}}, "argument 'url' must be a text"},
      {{{"url", url}, {"method", 1}}, "argument 'method' must be a text or null"},
      {{{"url", url}, {"body", Json::array()}}, "argument 'body' must be a text or null"},
      {{{"url", url}, {"headers", "X: y"}}, "argument 'headers' must be a list of"},
      {{{"url", url}, {"headers", Json::array({Json::array({"X"})})}},
       "argument 'headers' must be a list of"},
      {{{"url", url}, {"headers", Json::array({Json::array({"X", 1})})}},
       "argument 'headers' must be a list of"},
      {{{"url", url}, {"maxRedirections", -1}},
       "argument 'maxRedirections' must be an unsigned 32-bit integer or null"},
      {{{"url", url}, {"maxRedirections", 4294967296LL}},
       "argument 'maxRedirections' must be an unsigned 32-bit integer or null"},
      {{{"url", url}, {"maxRedirections", 1.5}},
       "argument 'maxRedirections' must be an unsigned 32-bit integer or null"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args.dump());
    try {
      call(args);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.name(), "CommandError");
      EXPECT_THAT(e.what(), HasSubstr(message));
    }
  }
  std::lock_guard lock(mutex_);
  // The url points to the route that records ports, so an empty set shows that no case got as far
  // as that handler.
  EXPECT_TRUE(ports_.empty());
}

TEST_F(RawFetchCommand, TransportFailureRejectsWithClientText) {
  try {
    // Only url is passed, which also shows that the other arguments may be left out and not just
    // be null.
    call({{"url", "http://127.0.0.1:1/"}});
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.name(), "HttpError");
    EXPECT_THAT(e.what(), HasSubstr("http://127.0.0.1:1/"));
  }
}

}  // namespace
}  // namespace kavel::http
