/*
 * Checks a fetcher that wraps another one, adds cookies from a jar and follows redirections
 * itself. The scripted tests put a recording function underneath, so every outgoing request can be
 * inspected without a network: the script picks a reply by call index, and the recorded requests
 * show what the jar and the redirection logic made of it. The fixture tests run the same wrapper
 * over a native client and a local server whose last page echoes the headers it received. The
 * final test covers how an error is marked when it comes before or after a first reply.
 */
#include <gtest/gtest.h>

#include "common/error.h"
#include "http/fetch.h"
#include "http/session_client.h"
#include "test_server.h"

namespace kavel::http {
namespace {

// An underlying Fetcher that records what it is asked and answers from a script.
struct ScriptedFetcher {
  std::vector<FetchRequest> seen;
  std::function<FetchResponse(const FetchRequest&, size_t index)> answer;

  // The lambda captures this, so the script object must outlive the fetcher made from it. The
  // request is recorded before answer runs: the first call has index 0, and a call whose answer
  // throws is still counted.
  Fetcher fetcher() {
    return [this](const FetchRequest& request) {
      seen.push_back(request);
      return answer(request, seen.size() - 1);
    };
  }
};

FetchResponse response(int status, HeaderList headers) {
  FetchResponse r;
  r.status = status;
  r.headers = std::move(headers);
  return r;
}

FetchRequest getOf(const std::string& url) {
  FetchRequest request;
  request.url = url;
  return request;
}

// Compares names exactly, case included, and returns the first match. A test that asks for
// "Cookie" therefore also pins the spelling the wrapper uses.
std::optional<std::string> headerNamed(const FetchRequest& request, const std::string& name) {
  for (const auto& [n, v] : request.headers) {
    if (n == name) return v;
  }
  return std::nullopt;
}

TEST(CookieFetcher, JarKeepsValidCookiesInOrder) {
  ScriptedFetcher script;
  script.answer = [](const FetchRequest&, size_t index) {
    if (index > 0) return response(200, {});
    // The jar starts as sid=old; x=0. From this reply a=1 is added without its attributes, the
    // nameless and the valueless lines are dropped, b is trimmed to b=2, sid is replaced in its
    // old place, and e stays with an empty value. The second request thus sends "sid=new; x=0;
    // a=1; b=2; e=".
    return response(200, {{"set-cookie", "a=1; Path=/; HttpOnly"},
                          {"set-cookie", "=nameless"},
                          {"set-cookie", "novalue"},
                          {"Set-Cookie", "  b  =  2 ; Secure"},
                          {"set-cookie", "sid=new"},
                          {"set-cookie", "e="}});
  };
  const Fetcher fetcher = makeCookieFetcher(script.fetcher(), {{"sid", "old"}, {"x", "0"}});
  FetchRequest request;
  request.url = "https://school.example/page";
  // The jar is not empty, so its cookies are expected in place of caller=1, while the unrelated
  // header must pass through.
  request.headers = {{"Cookie", "caller=1"}, {"X-Other", "kept"}};
  fetcher(request);
  fetcher(request);
  ASSERT_EQ(script.seen.size(), 2u);
  EXPECT_EQ(headerNamed(script.seen[0], "Cookie"), "sid=old; x=0");
  EXPECT_EQ(headerNamed(script.seen[1], "Cookie"), "sid=new; x=0; a=1; b=2; e=");
  EXPECT_EQ(headerNamed(script.seen[1], "X-Other"), "kept");
}

TEST(CookieFetcher, EmptyJarLeavesTheCallersCookieHeader) {
  ScriptedFetcher script;
  script.answer = [](const FetchRequest&, size_t) { return response(200, {}); };
  const Fetcher fetcher = makeCookieFetcher(script.fetcher());
  FetchRequest request;
  request.url = "https://school.example/";
  request.headers = {{"Cookie", "given=1"}};
  fetcher(request);
  EXPECT_EQ(headerNamed(script.seen[0], "Cookie"), "given=1");
  EXPECT_EQ(headerNamed(script.seen[0], "User-Agent"), kDefaultUserAgent);
  EXPECT_TRUE(script.seen[0].manualRedirect);
}

TEST(CookieFetcher, RedirectIsAPlainGetWithCookiesOnly) {
  ScriptedFetcher script;
  script.answer = [](const FetchRequest&, size_t index) {
    // Resolved against /pronote/appelfonction/1, whose directory is /pronote/appelfonction/: the
    // ".." climbs to /pronote/, which gives /pronote/next. The query and the fragment are kept.
    if (index == 0) return response(303, {{"Location", "../next?q=1#frag"}, {"set-cookie", "s=1"}});
    return response(200, {});
  };
  const Fetcher fetcher = makeCookieFetcher(script.fetcher());
  FetchRequest request;
  request.url = "https://school.example/pronote/appelfonction/1";
  request.method = "POST";
  request.content = "payload";
  // The lower-case name checks that the default user agent is withheld whatever the case of the
  // caller's header. With no cookie yet, exactly these two headers go out.
  request.headers = {{"user-agent", "caller"}, {"Content-Type", "application/json"}};
  EXPECT_EQ(fetcher(request).status, 200);
  ASSERT_EQ(script.seen.size(), 2u);
  EXPECT_EQ(script.seen[0].headers.size(), 2u);  // no second user agent
  const FetchRequest& next = script.seen[1];
  EXPECT_EQ(next.url, "https://school.example/pronote/next?q=1#frag");
  EXPECT_EQ(next.method, "GET");
  EXPECT_EQ(next.content, "");
  EXPECT_TRUE(next.manualRedirect);
  // The whole list is compared, order included, so neither the caller's user agent nor the
  // Content-Type of the dropped body may reach the redirected request.
  EXPECT_EQ(next.headers, (HeaderList{{"User-Agent", kDefaultUserAgent}, {"Cookie", "s=1"}}));
}

TEST(CookieFetcher, RedirectStatusWithoutLocationIsReturned) {
  ScriptedFetcher script;
  // 304 lies in the 3xx range but names no target, so it must come back as a normal response after
  // a single request.
  script.answer = [](const FetchRequest&, size_t) { return response(304, {}); };
  const Fetcher fetcher = makeCookieFetcher(script.fetcher());
  EXPECT_EQ(fetcher(getOf("https://school.example/")).status, 304);
  EXPECT_EQ(script.seen.size(), 1u);
}

class CookieFetcherOverHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    // /chain/n answers with n redirections before /chain/0 sends back the Cookie and User-Agent
    // headers it received. Every hop sets a cookie of its own, so the echo shows which hops were
    // visited and in what order.
    server_.routes().Get(R"(/chain/(\d+))", [](const httplib::Request& req,
                                               httplib::Response& res) {
      const int n = std::stoi(req.matches[1]);
      if (n == 0) {
        res.set_content(req.get_header_value("Cookie") + "|" + req.get_header_value("User-Agent"),
                        "text/plain");
        return;
      }
      res.status = 302;
      res.set_header("Set-Cookie", "c" + std::to_string(n) + "=v" + std::to_string(n));
      res.set_header("Location", std::to_string(n - 1));  // relative to /chain/
    });
    server_.start();
  }

  Fetcher fetcher() {
    return makeCookieFetcher(makeNativeFetcher(std::make_shared<SessionClient>()),
                             {{"first", "0"}});
  }

  test::TestServer server_;
};

TEST_F(CookieFetcherOverHttp, TenRedirectionsAreFollowed) {
  const FetchResponse r = fetcher()(getOf(server_.url("/chain/10")));
  ASSERT_EQ(r.status, 200);
  std::string cookies = "first=0";
  // The hops count down, so c10 is set first and c1 last. The jar appends new names at its end,
  // after the seeded first=0.
  for (int n = 10; n >= 1; --n) cookies += "; c" + std::to_string(n) + "=v" + std::to_string(n);
  EXPECT_EQ(r.content, cookies + "|" + kDefaultUserAgent);
}

TEST_F(CookieFetcherOverHttp, ElevenRedirectionsFail) {
  try {
    // One hop more than the chain that succeeds above, which places the limit at exactly ten.
    fetcher()(getOf(server_.url("/chain/11")));
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Too many redirects");
  }
}

}  // namespace
}  // namespace kavel::http

namespace kavel::http {
namespace {

// Once the first request reached the server, a redirection that fails to connect does not
// make the whole exchange "never sent".
TEST(CookieFetcher, FailureAfterARedirectionCountsAsSent) {
  // With failing 0 the first request throws and the error keeps its "not sent" mark. With failing
  // 1 the first request gets a 302, then /next throws with the same mark, which must no longer
  // count because the server has already seen the exchange.
  for (size_t failing : {0u, 1u}) {
    ScriptedFetcher script;
    script.answer = [failing](const FetchRequest&, size_t index) -> FetchResponse {
      if (index == failing)
        throw Error("HttpError", "refused", Json{{"requestSent", false}, {"other", 1}});
      return response(302, {{"location", "/next"}});
    };
    try {
      makeCookieFetcher(script.fetcher())(getOf("https://school.example/page"));
      ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
      EXPECT_EQ(e.name(), "HttpError");
      EXPECT_EQ(failedBeforeSending(e), failing == 0) << failing;
      // Correcting the sent mark must not lose the other details the error carries.
      EXPECT_EQ(e.extra().value("other", 0), 1);
    }
  }
}

}  // namespace
}  // namespace kavel::http
