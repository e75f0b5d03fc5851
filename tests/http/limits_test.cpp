// Limits of every outgoing request, against real servers on 127.0.0.1 that misbehave: one that
// never accepts, one that accepts and never answers, one that stops in the middle of a body,
// one that trickles a long body, and bodies that are huge, endless or inflate from gzip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <set>

#include "common/error.h"
#include "http/fetch.h"
#include "http/session_client.h"
#include "test_server.h"

namespace kavel::http {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Short limits so that the tests stay short: 300 ms to connect, 1 s without a byte, 1 MiB of
// text, 4 MiB of file.
NetworkLimits shortLimits() {
  NetworkLimits limits;
  limits.connectTimeoutMs = 300;
  limits.stallTimeoutSeconds = 1;
  limits.maxTextBytes = 1 << 20;
  limits.maxFileBytes = 4 << 20;
  return limits;
}

std::string gzipped(const std::string& bytes) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct Outcome {
  std::string name = "none";
  std::string message;
  bool notSent = false;
  std::string body;
};

Outcome fetchWith(SessionClient& client, const std::string& url, bool file = false) {
  FetchRequest request;
  request.url = url;
  request.rawBody = file;
  Outcome outcome;
  try {
    outcome.body = client.fetch(request).content;
  } catch (const Error& e) {
    outcome.name = e.name();
    outcome.message = e.what();
    outcome.notSent = failedBeforeSending(e);
  }
  return outcome;
}

class Limits : public ::testing::Test {
 protected:
  // Bodies are sent as octet streams so that the test server does not compress (and buffer)
  // them on its own.
  void SetUp() override {
    auto& r = server_.routes();
    r.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [this](size_t offset, httplib::DataSink& sink) {
                                         if (offset == 0) return sink.write("the beginning", 13);
                                         while (!released_) std::this_thread::sleep_for(10ms);
                                         return false;
                                       });
    });
    r.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
      // 40 bytes over about 4 s: slow, longer than the stall limit of its test, but always
      // moving (a byte every 200 ms leaves a loaded machine plenty of room under 3 s).
      res.set_chunked_content_provider("application/octet-stream",
                                       [](size_t offset, httplib::DataSink& sink) {
                                         if (offset >= 40) {
                                           sink.done();
                                           return true;
                                         }
                                         std::this_thread::sleep_for(200ms);
                                         return sink.write("ab", 2);
                                       });
    });
    r.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(3 << 20, 'x'), "application/octet-stream");
    });
    r.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider(
          "application/octet-stream", [this](size_t, httplib::DataSink& sink) {
            static const std::string block(64 * 1024, 'y');
            return !released_ && sink.write(block.data(), block.size());
          });
    });
    r.Get("/inflating", [](const httplib::Request&, httplib::Response& res) {
      static const std::string bomb = gzipped(std::string(16 << 20, '\0'));
      res.set_header("Content-Encoding", "gzip");
      res.set_content(bomb, "application/octet-stream");
    });
    server_.start();
  }
  void TearDown() override { released_ = true; }

  std::atomic<bool> released_{false};
  test::TestServer server_;
  SessionClient client_{shortLimits()};
};

TEST_F(Limits, ServerThatNeverAcceptsFailsBeforeSending) {
  test::FullBacklogServer firewalled;
  const Outcome o = fetchWith(client_, firewalled.url("/"));
  EXPECT_EQ(o.name, "TimeoutError");
  EXPECT_THAT(o.message, HasSubstr("no connection within 300 ms"));
  EXPECT_THAT(o.message, HasSubstr(firewalled.url("/")));
  EXPECT_TRUE(o.notSent);
}

TEST_F(Limits, RefusedConnectionFailsBeforeSending) {
  const Outcome o = fetchWith(client_, "http://127.0.0.1:1/");
  EXPECT_EQ(o.name, "HttpError");
  EXPECT_TRUE(o.notSent);
}

TEST_F(Limits, ServerThatAcceptsAndNeverAnswersStalls) {
  test::SilentServer silent;
  const Outcome o = fetchWith(client_, silent.url("/"));
  EXPECT_EQ(o.name, "TimeoutError");
  EXPECT_THAT(o.message, HasSubstr("no data from the server for 1 s"));
  EXPECT_FALSE(o.notSent);  // the request may have been read
}

TEST_F(Limits, BodyThatStopsHalfwayStalls) {
  const Outcome o = fetchWith(client_, server_.url("/stall"));
  EXPECT_EQ(o.name, "TimeoutError");
  EXPECT_FALSE(o.notSent);
}

// No total time limit: a download that keeps moving is never cut, however long it takes.
TEST_F(Limits, SlowBodyThatKeepsMovingArrivesWhole) {
  NetworkLimits limits = shortLimits();
  limits.stallTimeoutSeconds = 3;
  SessionClient client{limits};
  const Outcome o = fetchWith(client, server_.url("/trickle"), true);
  EXPECT_EQ(o.name, "none") << o.message;
  std::string expected;
  for (int i = 0; i < 20; i++) expected += "ab";
  EXPECT_EQ(o.body, expected);
}

TEST_F(Limits, BodiesAreCappedByKind) {
  struct Case {
    const char* path;
    bool file;
    const char* name;
  } cases[] = {
      {"/huge", false, "ResponseTooLargeError"},       // 3 MiB of text over 1 MiB
      {"/huge", true, "none"},                         // the same as a file, under 4 MiB
      {"/endless", false, "ResponseTooLargeError"},    // never ends
      {"/endless", true, "ResponseTooLargeError"},     //
      {"/inflating", false, "ResponseTooLargeError"},  // 16 MiB once inflated from ~16 KB
  };
  for (const auto& c : cases) {
    const Outcome o = fetchWith(client_, server_.url(c.path), c.file);
    EXPECT_EQ(o.name, c.name) << c.path << (c.file ? " (file)" : " (text)");
    if (o.name != "none") {
      EXPECT_THAT(o.message, HasSubstr("larger than the limit of"));
      EXPECT_FALSE(o.notSent);
    } else {
      EXPECT_EQ(o.body.size(), 3u << 20);
    }
  }
}

}  // namespace
}  // namespace kavel::http
