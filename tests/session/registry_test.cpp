/*
 * Exercises how the registry picks its current entry while sessions are registered, adopted,
 * selected and removed, and what happens to sessions it lets go. The tests build their own
 * registry and fill it with idle sessions whose transport reports a test failure if it is called,
 * so no network is involved. Expected errors go through a helper that joins name and message into
 * one string, so a single comparison covers both.
 */
#include "session/registry.h"

#include <gtest/gtest.h>

#include "common/error.h"

namespace kavel::session {
namespace {

pronote::Session idleSession() {
  // A session whose transport must never be used by the registry.
  return pronote::createSessionHandle([](const http::FetchRequest&) -> http::FetchResponse {
    ADD_FAILURE() << "the registry sent a request";
    return {};
  });
}

// An f that throws nothing gives "", so a missing error shows as a text mismatch; exceptions other
// than Error pass through to the test framework.
std::string errorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.name() + ": " + e.what();
  }
  return "";
}

TEST(SessionRegistry, CurrentKeyFollowsRegistrationRules) {
  SessionRegistry r;
  EXPECT_EQ(errorText([&] { r.currentSession(); }),
            "NoActiveSessionError: Pas de session Pronote active");
  EXPECT_FALSE(r.hasSession());
  EXPECT_FALSE(r.anySession());

  r.registerSession(idleSession(), "A", "", "p1");
  EXPECT_EQ(r.currentKey(), "p1");
  // "__default__" does not take over an existing current entry...
  r.registerSession(idleSession(), "D", "", std::nullopt);
  EXPECT_EQ(r.currentKey(), "p1");
  // ...but a profile identifier does.
  r.registerSession(idleSession(), "B", "", "p2");
  EXPECT_EQ(r.currentKey(), "p2");
  // Losing the current place does not unregister an entry: p1 and the default one are still there.
  EXPECT_TRUE(r.hasSession("p1"));
  EXPECT_TRUE(r.hasSession(std::string(kDefaultKey)));
  EXPECT_FALSE(r.hasSession("p3"));
}

TEST(SessionRegistry, AdoptDefaultMovesEntryAndCurrentKey) {
  SessionRegistry r;
  r.adoptDefault("p1");  // nothing to adopt: no change
  EXPECT_FALSE(r.anySession());

  auto s = idleSession();
  r.registerSession(s, "D", "", std::nullopt);
  EXPECT_EQ(r.currentKey(), kDefaultKey);
  r.adoptDefault("p1");
  EXPECT_EQ(r.currentKey(), "p1");
  // Comparing handles shows that adoption moved the same session to the new key.
  EXPECT_EQ(r.currentSession(), s);
  EXPECT_FALSE(r.hasSession(std::string(kDefaultKey)));
}

TEST(SessionRegistry, SelectAndRemove) {
  SessionRegistry r;
  r.registerSession(idleSession(), "A", "", "p1");
  r.registerSession(idleSession(), "B", "", "p2");
  r.registerSession(idleSession(), "C", "", "p3");
  EXPECT_EQ(errorText([&] { r.select("nope"); }), "Error: Pas de session pour le profil nope");
  r.select("p2");
  EXPECT_EQ(r.currentEntry().userName, "B");

  // Removing the current entry makes the first remaining key current (insertion order).
  r.remove("p2");
  EXPECT_EQ(r.currentKey(), "p1");
  r.remove("p3");  // not current: unchanged
  EXPECT_EQ(r.currentKey(), "p1");
  r.remove("p1");
  EXPECT_FALSE(r.currentKey().has_value());
  EXPECT_FALSE(r.anySession());
}

TEST(SessionRegistry, RemoveAndClearStopKeepAlive) {
  SessionRegistry r;
  auto a = idleSession();
  auto b = idleSession();
  // The hour-long period keeps a timed tick from falling due while the test runs.
  pronote::startPresenceInterval(*a, std::chrono::hours(1));
  pronote::startPresenceInterval(*b, std::chrono::hours(1));
  r.registerSession(a, "A", "", "p1");
  r.registerSession(b, "B", "", "p2");
  r.remove("p1");
  EXPECT_FALSE(a->hasPresence());
  EXPECT_TRUE(b->hasPresence());
  r.clear();
  EXPECT_FALSE(b->hasPresence());
  EXPECT_FALSE(r.anySession());
}

TEST(SessionRegistry, EachEntryGetsFreshCaches) {
  SessionRegistry r;
  r.registerSession(idleSession(), "A", "", "p1");
  // Read before the second registration, because currentEntry() describes the replacement
  // afterwards.
  auto first = r.currentEntry().caches;
  r.registerSession(idleSession(), "A", "", "p1");  // reconnection of the same profile
  EXPECT_NE(r.currentEntry().caches, first);
}

}  // namespace
}  // namespace kavel::session
