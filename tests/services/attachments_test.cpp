// Desktop download of diary attachments on a scripted session: only the school's file folder
// is fetched with the session's connection, and failures have French texts.
#include "services/attachments.h"

#include <gtest/gtest.h>

#include "fake_session.h"

namespace kavel::services {
namespace {
using testing::FakeSession;

// Runs downloadAttachment and attachmentFileName against a FakeSession whose files map plays the
// school server. contextOf gives the session its calendar and server address and pairs it with new
// caches, so it has to run before the download, which checks addresses against that server. The
// tests then read the returned file, the error text or the session's log of fetched addresses.
ServiceContext contextOf(const std::shared_ptr<FakeSession>& session) {
  session->factsValue = testing::schoolFacts();  // server https://school.test/pronote
  return {session, makeAccountCaches(), wallClockNow};
}

TEST(Attachments, OnlyFilesOfTheSessionServerAreFetched) {
  const std::string base = "https://school.test/pronote/FichiersExternes/";
  struct Case {
    std::string url;
    // True when the download must go through; false when the address must be refused before a
    // request leaves.
    bool fetched;
  } cases[] = {
      {base + "0a1b2c/Fiche%20exercices.pdf?Session=4242", true},
      {base + "Bulletins%204B.pdf", true},
      {"https://school.test/pronote/appelfonction/3/4242/ab", false},
      {"https://evil.test/pronote/FichiersExternes/x/a.pdf", false},
      {"https://school.test/pronote/FichiersExternesX/a.pdf", false},
      {"https://school.test.evil.test/pronote/FichiersExternes/a.pdf", false},
      {base + "../appelfonction/3/4242/ab", false},
      {base + "x/%2e%2e/%2E%2E/mobile.professeur.html", false},
      {base + "?Session=1", false},
      {"http://school.test/pronote/FichiersExternes/a.pdf", false},
  };
  for (const auto& c : cases) {
    auto session = std::make_shared<FakeSession>();
    // The file is served even under addresses to be refused, so a refusal can't be mistaken for
    // the fake's 404.
    session->files[c.url] = FileReply{200, "application/pdf", "%PDF"};
    ServiceContext ctx = contextOf(session);
    if (c.fetched) {
      EXPECT_EQ(downloadAttachment(ctx, c.url).bytes, "%PDF") << c.url;
    } else {
      try {
        downloadAttachment(ctx, c.url);
        ADD_FAILURE() << "fetched " << c.url;
      } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Adresse de pièce jointe refusée") << c.url;
      }
      // The new session per case makes this log start empty; an entry here would mean the address
      // was checked too late.
      EXPECT_TRUE(session->fetched.empty()) << c.url;
    }
  }
}

TEST(Attachments, BytesNameTypeAndFailures) {
  auto session = std::make_shared<FakeSession>();
  ServiceContext ctx = contextOf(session);
  const std::string url = "https://school.test/pronote/FichiersExternes/0a/Fiche%20n%C2%B01.pdf";
  // The explicit length keeps the NUL at index 8 and the byte after it; without it the string
  // would stop at 8 bytes.
  const std::string bytes("\x89PNG\r\n\x1a\n\0\xff", 10);
  // Registered with its query, so the bare address requested further down misses the map and gets
  // the 404.
  session->files[url + "?Session=7"] = FileReply{200, "", bytes};
  AttachmentFile file = downloadAttachment(ctx, url + "?Session=7");
  EXPECT_EQ(file.bytes, bytes);
  EXPECT_EQ(file.name, "Fiche n°1.pdf");
  EXPECT_EQ(file.contentType, "application/octet-stream");

  try {
    downloadAttachment(ctx, url);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Pièce jointe indisponible (HTTP 404)");
  }
}

// Names are percent-decoded first, then stripped: a%2F..%2Fb.txt becomes a/../b.txt and loses its
// slashes. A result of nothing or just two dots falls back to piece-jointe.
TEST(Attachments, FileNamesAreSafe) {
  struct Case {
    const char* url;
    const char* name;
  } cases[] = {
      {"https://s/p/FichiersExternes/ab/cours.pdf?Session=1", "cours.pdf"},
      {"https://s/p/FichiersExternes/ab/a%2F..%2Fb.txt", "a..b.txt"},
      {"https://s/p/FichiersExternes/ab/%2E%2E", "piece-jointe"},
      {"https://s/p/FichiersExternes/ab/", "piece-jointe"},
      {"https://s/p/FichiersExternes/ab/x%0Ay.txt", "xy.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(attachmentFileName(c.url), c.name) << c.url;
}

}  // namespace
}  // namespace kavel::services
