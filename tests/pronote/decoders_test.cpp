/*
 * Checks how Pronote's date texts, range lists and attachment entries become typed values. Dates
 * are strict and throw on a deviation, while range lists skip what they can't read and give an
 * empty list for unbracketed text. Attachments come from a vector file, and each case builds its
 * own session context, since the decoder takes one along with the entry.
 */
#include "pronote/decoders.h"

#include <gtest/gtest.h>

#include "pronote/crypto.h"
#include "vectors.h"

using namespace kavel;
using namespace kavel::pronote;

TEST(PronoteDecoders, DecodePronoteDate) {
  EXPECT_EQ(decodePronoteDate("31/12/2024"), (DateTime{2024, 12, 31, 0, 0, 0}));
  EXPECT_EQ(decodePronoteDate("31/12/2024 23:59:59"), (DateTime{2024, 12, 31, 23, 59, 59}));
  // Two-digit years belong to the current century: in 2025, 2025 / 100 * 100 is 2000, so "24"
  // becomes 2024.
  const int century = DateTime::now().year / 100 * 100;
  EXPECT_EQ(decodePronoteDate("05/09/24 08h30"), (DateTime{century + 24, 9, 5, 8, 30, 0}));
  EXPECT_EQ(decodePronoteDate("29/02/2024").day, 29);
  // These cover missing leading zeros, a trailing space, a time without seconds, a capital H,
  // wrong separators and impossible calendar values such as 29 February 2023.
  for (const char* bad : {"5/9/2024", "", "31/12/2024 ", "31/12/2024 23:59", "31-12-2024",
                          "05/09/24 08H30", "32/01/2024", "29/02/2023", "01/13/2024",
                          "01/01/2024 24:00:00", "aa/bb/cccc", "31/12/2024T23:59:59"}) {
    try {
      decodePronoteDate(bad);
      ADD_FAILURE() << bad;
    } catch (const Error& e) {
      EXPECT_EQ(e.name(), "UnreachableError");
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(std::string(e.what()).rfind(
                    "Unreachable code reached in 'decodePronoteDate' function", 0),
                0u);
    }
  }
  EXPECT_EQ(decodePronoteDate("05/09/2024 08:07:06").toPlainText(), "05/09/2024 08:07");
  EXPECT_EQ(decodePronoteDate("05/09/2024 08:07:06").toPronoteText(), "05/09/2024 08:07:06");
}

TEST(PronoteDecoders, DecodeRangeList) {
  struct Case {
    const char* text;
    std::vector<int> expected;
  } cases[] = {
      {"[]", {}},
      {"[2..4,7]", {2, 3, 4, 7}},
      {"2..4", {}},
      {"  [1,3] ", {1, 3}},
      {"[5]", {5}},
      {"[4..2]", {}},
      {"[-1..1]", {-1, 0, 1}},
      {"[1,x,3]", {1, 3}},
      {"[", {}},
      {"[ ]", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeRangeList(c.text), c.expected) << c.text;
  // A short text can name a huge range, so it must be refused instead of filling memory with two
  // billion numbers.
  EXPECT_THROW(decodeRangeList("[0..2000000000]"), Error);
}

TEST(PronoteDecoders, AttachmentVectors) {
  for (const auto& c : test::loadVectors("attachment.json")["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    EnvelopeContext ctx;
    ctx.url = c["session"]["url"].get<std::string>();
    ctx.sessionId = c["session"]["id"].get<long long>();
    ctx.aesKey = hexDecode(c["session"]["aesKeyHex"].get<std::string>());
    ctx.aesIV = hexDecode(c["session"]["aesIVHex"].get<std::string>());
    const Attachment a = decodeAttachment(c["entry"], ctx, c["extraMembers"]);
    EXPECT_EQ(a.kind, c["expected"]["kind"].get<int>());
    EXPECT_EQ(a.name, c["expected"]["name"].get<std::string>());
    EXPECT_EQ(a.id, c["expected"]["id"].get<std::string>());
    EXPECT_EQ(a.url, c["expected"]["url"].get<std::string>());
    // Only some cases carry the URL-encoded form of the name.
    if (c["expected"].contains("encodedName")) {
      EXPECT_EQ(encodeURIComponent(a.name), c["expected"]["encodedName"].get<std::string>());
    }
  }
}
