/*
 * Checks how the bytes of a response body become UTF-8 text. A table of cases feeds raw bytes and
 * an optional content type to the decoder, covering byte order marks, declared charsets, the UTF-8
 * fallback and malformed input. Two further tests look at the steps the choice of an encoding
 * rests on: taking the charset parameter out of a media type, and mapping a label to the name of
 * its encoding.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "http/text_decode.h"

namespace kavel::http {
namespace {

// contentType tells a missing header (nullopt) from an empty one (""). bytes is a std::string so
// that it can hold NUL bytes.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::optional<std::string> contentType;
  std::string expected;
};

// GoogleTest finds this overload through the type's namespace and prints the case name instead of
// the raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

// A macro rather than a constant, so that it joins the neighbouring string literals at compile
// time. It is U+FFFD, the replacement character, in UTF-8.
#define FFFD "\xEF\xBF\xBD"

// Inputs with NUL bytes give their length, because a bare literal would end at the first NUL.
// "a\xFF" and "b" are separate literals because a hex escape would swallow the b as another digit.
// In the surrogate pair case, 3D D8 00 DE after the mark reads as D83D DE00, which is U+1F600. The
// number of replacements matters too: a cut but valid start such as E2 82 gives one, while C0 AF
// gives one for each byte.
const DecodeCase kDecodeCases[] = {
    {"Utf8ByDefault", "caf\xC3\xA9", std::nullopt, "caf\xC3\xA9"},
    {"DeclaredIso88591", "caf\xE9", "text/plain; charset=ISO-8859-1", "caf\xC3\xA9"},
    {"Latin1IsWindows1252", "\x80", "text/html; charset=\"latin1\"", "\xE2\x82\xAC"},
    {"Windows1252HoleIsC1Control", "\x81", "text/html;charset=windows-1252", "\xC2\x81"},
    {"Iso885915ByLabelL9", "\xA4", "text/plain; Charset=L9", "\xE2\x82\xAC"},
    {"Windows1251", "\xCF\xF0\xE8", "text/plain; charset=cp1251", "\xD0\x9F\xD1\x80\xD0\xB8"},
    {"Koi8R", "\xC1", "text/plain; charset=koi8-r", "\xD0\xB0"},
    {"Koi8UWebTable", "\xAE", "text/plain; charset=koi8-u", "\xD1\x9E"},
    {"MacintoshEuro", "\xDB", "text/plain; charset=mac", "\xE2\x82\xAC"},
    {"ShiftJis", "\x82\xA0", "text/plain; charset=shift_jis", "\xE3\x81\x82"},
    {"ShiftJisTruncated", "a\x82", "text/plain; charset=sjis", "a" FFFD},
    {"EucKr", "\xB0\xA1", "text/plain; charset=euc-kr", "\xEA\xB0\x80"},
    {"Gbk", "\xC4\xE3", "text/plain; charset=gb2312", "\xE4\xBD\xA0"},
    {"Big5", "\xA4\xA4", "text/plain; charset=big5", "\xE4\xB8\xAD"},
    {"XUserDefined", "a\x80", "text/plain; charset=x-user-defined", "a\xEF\x9E\x80"},
    {"ReplacementEncoding", "abc", "text/plain; charset=iso-2022-kr", FFFD},
    {"ReplacementEncodingEmpty", "", "text/plain; charset=replacement", ""},
    {"Utf16LabelIsLittleEndian", std::string("h\0i\0", 4), "text/plain; charset=utf-16", "hi"},
    {"UnknownLabelIsUtf8", "caf\xC3\xA9", "text/plain; charset=klingon", "caf\xC3\xA9"},
    {"NotAMediaTypeIsUtf8", "caf\xE9", "charset=iso-8859-1", "caf" FFFD},
    {"EmptyContentTypeIsUtf8", "caf\xE9", "", "caf" FFFD},
    {"Utf8BomRemoved", "\xEF\xBB\xBFhello", std::nullopt, "hello"},
    {"Utf8BomOverridesCharset", "\xEF\xBB\xBF\xC3\xA9", "text/plain; charset=iso-8859-1",
     "\xC3\xA9"},
    {"Utf16LeBom", std::string("\xFF\xFEh\0i\0", 6), "text/plain; charset=utf-8", "hi"},
    {"Utf16BeBom", std::string("\xFE\xFF\0h\0i", 6), std::nullopt, "hi"},
    {"Utf16SurrogatePair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), std::nullopt,
     "\xF0\x9F\x98\x80"},
    {"Utf16LoneLeadSurrogate", std::string("\xFF\xFE\x3D\xD8\x61\x00", 6), std::nullopt, FFFD "a"},
    {"Utf16LoneTrailSurrogate", std::string("\xFE\xFF\xDC\x00\x00\x61", 6), std::nullopt, FFFD "a"},
    {"Utf16OddTrailingByte", std::string("\xFF\xFEh\0i", 5), std::nullopt, "h" FFFD},
    {"Utf8InvalidByte",
     "a\xFF"
     "b",
     std::nullopt, "a" FFFD "b"},
    {"Utf8TruncatedSequenceIsOneReplacement",
     "a\xE2\x82"
     "c",
     std::nullopt, "a" FFFD "c"},
    {"Utf8TruncatedAtEnd", "a\xF0\x9F\x98", std::nullopt, "a" FFFD},
    {"Utf8Overlong", "\xC0\xAF", std::nullopt, FFFD FFFD},
    {"Utf8OverlongThreeBytes", "\xF0\x80\x80", std::nullopt, FFFD FFFD FFFD},
    {"Utf8EncodedSurrogate", "\xED\xA0\x80", std::nullopt, FFFD FFFD FFFD},
    {"Utf8AboveUnicode", "\xF4\x90\x80\x80", std::nullopt, FFFD FFFD FFFD FFFD},
};

class DecodeBody : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeBody, DecodesLikeABrowser) {
  const DecodeCase& c = GetParam();
  std::optional<std::string_view> contentType;
  // Assigned only when present, so that a missing header reaches the decoder as nullopt and not as
  // an empty text. The view points into the parameter, which outlives the call.
  if (c.contentType) contentType = *c.contentType;
  EXPECT_EQ(decodeBody(c.bytes, contentType), c.expected);
}

// GoogleTest builds the test names from these, so each case name must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeBody, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EncodingLabels, FollowTheWebTable) {
  // Labels match without regard to case or to surrounding blanks, as " UTF8\t" shows. Several map
  // to a wider encoding than they name: us-ascii gives windows-1252.
  const std::pair<const char*, const char*> known[] = {
      {"unicode-1-1-utf-8", "UTF-8"},
      {" UTF8\t", "UTF-8"},
      {"us-ascii", "windows-1252"},
      {"iso-8859-9", "windows-1254"},
      {"tis-620", "windows-874"},
      {"logical", "ISO-8859-8-I"},
      {"x-mac-ukrainian", "x-mac-cyrillic"},
      {"ks_c_5601-1987", "EUC-KR"},
      {"windows-31j", "Shift_JIS"},
      {"hz-gb-2312", "replacement"},
      {"ucs-2", "UTF-16LE"},
      {"unicodefffe", "UTF-16BE"},
  };
  for (const auto& [label, encoding] : known) {
    EXPECT_EQ(encodingForLabel(label), std::optional<std::string_view>(encoding)) << label;
  }
  // Near misses must not match: blanks inside a label count, and so does text after a valid one.
  for (const char* unknown : {"", "utf-7", "latin9", "utf 8", "iso-8859-1 x"}) {
    EXPECT_EQ(encodingForLabel(unknown), std::nullopt) << unknown;
  }
}

TEST(CharsetParameter, ParsesMediaTypes) {
  // Once the C++ escapes are read, the value is "a\"b" in quotes. The backslash escapes the inner
  // quote, which leaves a"b.
  EXPECT_EQ(charsetParameter("text/html; charset=\"a\\\"b\""), "a\"b");
  // Blanks around the semicolons are skipped, the parameter name ignores case, and the first
  // charset wins over the later one.
  EXPECT_EQ(charsetParameter("text/html ; q=1 ; CHARSET=x ; charset=y"), "x");
  EXPECT_EQ(charsetParameter("text/html"), std::nullopt);
  EXPECT_EQ(charsetParameter("text/html; charset=\"unclosed"), std::nullopt);
  // Without a slash and a subtype this is not a media type, so its charset is not taken into
  // account.
  EXPECT_EQ(charsetParameter("text; charset=utf-8"), std::nullopt);
  EXPECT_EQ(charsetParameter("text/html; charset"), std::nullopt);
}

}  // namespace
}  // namespace kavel::http
