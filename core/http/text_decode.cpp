/*
 * Turns the bytes of an HTTP body into UTF-8 text. decodeBody picks the encoding: charsetParameter
 * extracts the charset from the content type, encodingForLabel maps it to a canonical name, and a
 * byte order mark overrides both. decodeWith then dispatches on that name to the UTF-8, UTF-16 and
 * user-defined decoders or to a codec backed by iconv. Ill-formed input does not fail a decode; it
 * shows up as U+FFFD. The per-byte tables are the state shared between calls, built on first use
 * under a mutex.
 */
#include "http/text_decode.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "common/utf8_text.h"

namespace kavel::http {
namespace {

constexpr char32_t kReplacement = kReplacementCharacter;

// The WHATWG Encoding Standard's label table: every label, in lower case, with the canonical
// name of its encoding.
struct LabelEntry {
  // Spelled exactly as in kLegacyCodecs and in decodeWith, which compare it by plain equality.
  std::string_view encoding;
  std::string_view labels;  // separated by single spaces
};

// Some labels name a narrower charset than the one used: latin1, iso-8859-1 and us-ascii all
// decode as windows-1252, and gb2312 as GBK.
constexpr LabelEntry kLabelTable[] = {
    {"UTF-8",
     "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 "
     "x-unicode20utf8"},
    {"IBM866", "866 cp866 csibm866 ibm866"},
    {"ISO-8859-2",
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 "
     "iso_8859-2:1987 l2 latin2"},
    {"ISO-8859-3",
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 "
     "iso_8859-3:1988 l3 latin3"},
    {"ISO-8859-4",
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 "
     "iso_8859-4:1988 l4 latin4"},
    {"ISO-8859-5",
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 "
     "iso_8859-5 iso_8859-5:1988"},
    {"ISO-8859-6",
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 "
     "iso-8859-6 iso-8859-6-e iso-8859-6-i iso-ir-127 iso8859-6 iso88596 "
     "iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7",
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 "
     "iso8859-7 iso88597 iso_8859-7 iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8",
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 "
     "iso8859-8 iso88598 iso_8859-8 iso_8859-8:1988 visual"},
    {"ISO-8859-8-I", "csiso88598i iso-8859-8-i logical"},
    {"ISO-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"ISO-8859-16", "iso-8859-16"},
    {"KOI8-R", "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", "koi8-ru koi8-u"},
    {"macintosh", "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", "cp1251 windows-1251 x-cp1251"},
    {"windows-1252",
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 "
     "iso-ir-100 iso8859-1 iso88591 iso_8859-1 iso_8859-1:1987 l1 latin1 "
     "us-ascii windows-1252 x-cp1252"},
    {"windows-1253", "cp1253 windows-1253 x-cp1253"},
    {"windows-1254",
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 "
     "iso_8859-9:1989 l5 latin5 windows-1254 x-cp1254"},
    {"windows-1255", "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic x-mac-ukrainian"},
    {"GBK",
     "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk "
     "iso-ir-58 x-gbk"},
    {"gb18030", "gb18030"},
    {"Big5", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"EUC-JP", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", "csiso2022jp iso-2022-jp"},
    {"Shift_JIS", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"EUC-KR",
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 "
     "ks_c_5601-1989 ksc5601 ksc_5601 windows-949"},
    {"replacement",
     "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr "
     "replacement"},
    {"UTF-16BE", "unicodefffe utf-16be"},
    {"UTF-16LE", "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {"x-user-defined", "x-user-defined"},
};

// glibc names of the legacy encodings; the single-byte ones are decoded through a per-byte
// table (built once from iconv), the multi-byte ones with iconv directly.
struct LegacyCodec {
  std::string_view encoding;
  const char* iconvName;
  bool singleByte;
};

// Encodings with code of their own (UTF-16, x-user-defined, replacement) have no row; UTF-8 has
// none either and is decodeWith's fallback. ISO-8859-8-I shares the iconv charset of ISO-8859-8:
// the two differ in text direction, not in what the bytes mean.
constexpr LegacyCodec kLegacyCodecs[] = {
    {"IBM866", "IBM866", true},
    {"ISO-8859-2", "ISO-8859-2", true},
    {"ISO-8859-3", "ISO-8859-3", true},
    {"ISO-8859-4", "ISO-8859-4", true},
    {"ISO-8859-5", "ISO-8859-5", true},
    {"ISO-8859-6", "ISO-8859-6", true},
    {"ISO-8859-7", "ISO-8859-7", true},
    {"ISO-8859-8", "ISO-8859-8", true},
    {"ISO-8859-8-I", "ISO-8859-8", true},
    {"ISO-8859-10", "ISO-8859-10", true},
    {"ISO-8859-13", "ISO-8859-13", true},
    {"ISO-8859-14", "ISO-8859-14", true},
    {"ISO-8859-15", "ISO-8859-15", true},
    {"ISO-8859-16", "ISO-8859-16", true},
    {"KOI8-R", "KOI8-R", true},
    {"KOI8-U", "KOI8-U", true},
    {"macintosh", "MACINTOSH", true},
    {"windows-874", "CP874", true},
    {"windows-1250", "CP1250", true},
    {"windows-1251", "CP1251", true},
    {"windows-1252", "CP1252", true},
    {"windows-1253", "CP1253", true},
    {"windows-1254", "CP1254", true},
    {"windows-1255", "CP1255", true},
    {"windows-1256", "CP1256", true},
    {"windows-1257", "CP1257", true},
    {"windows-1258", "CP1258", true},
    {"x-mac-cyrillic", "MAC-CYRILLIC", true},
    // The WHATWG "GBK" decoder is the gb18030 decoder.
    {"GBK", "GB18030", false},
    {"gb18030", "GB18030", false},
    {"Big5", "BIG5-HKSCS", false},
    {"EUC-JP", "EUC-JP", false},
    {"ISO-2022-JP", "ISO-2022-JP", false},
    {"Shift_JIS", "WINDOWS-31J", false},
    {"EUC-KR", "UHC", false},
};

// Positions where the web's tables differ from glibc's.
struct TableOverride {
  std::string_view encoding;
  unsigned char byte;
  char32_t codePoint;
};
// Applied last in buildByteTable, so a row here wins over iconv's answer: byte 0xDB in macintosh
// gives the euro sign U+20AC.
constexpr TableOverride kTableOverrides[] = {
    {"KOI8-U", 0xAE, 0x045E},
    {"KOI8-U", 0xBE, 0x040E},
    {"macintosh", 0xDB, 0x20AC},
    {"windows-1255", 0xCA, 0x05BA},
};

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool asciiWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string decodeUtf8(std::string_view bytes) { return replaceInvalidUtf8(bytes); }

// WHATWG UTF-16 decoder: lone surrogates and a trailing odd byte become U+FFFD.
std::string decodeUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  // Both pending halves live across iterations: the first byte of a code unit, and a high
  // surrogate waiting for its partner.
  std::optional<unsigned char> leadByte;
  std::optional<char32_t> leadSurrogate;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!leadByte) {
      leadByte = b;
      continue;
    }
    char32_t unit = bigEndian ? (char32_t{*leadByte} << 8) | b : (char32_t{b} << 8) | *leadByte;
    leadByte.reset();
    if (leadSurrogate) {
      const char32_t lead = *leadSurrogate;
      leadSurrogate.reset();
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // Little-endian 3D D8 00 DE gives units D83D and DE00: 0x10000 + (0x3D << 10) + 0x200 =
        // U+1F600.
        appendUtf8(out, 0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
        continue;
      }
      appendUtf8(out, kReplacement);  // then the unit is read afresh
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      leadSurrogate = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, unit);
    }
  }
  // One U+FFFD covers the end of the input even when a lead surrogate and an odd byte are both
  // pending.
  if (leadByte || leadSurrogate) appendUtf8(out, kReplacement);
  return out;
}

std::string decodeUserDefined(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // High bytes go to the private use area: 0x80 becomes U+F780 and 0xFF becomes U+F7FF, so each
    // original byte can be recovered from the text.
    appendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{0xF780} + b - 0x80);
  }
  return out;
}

// Owns one iconv descriptor and closes it; copying is deleted because two owners would close it
// twice. Callers must test ok() before using get(), as opening fails when the system lacks the
// charset.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

using ByteTable = std::array<char32_t, 256>;

// Converts each of the 256 byte values on its own. A byte iconv cannot map stays U+FFFD, apart
// from the windows-* holes and the overrides; when the charset cannot be opened at all, ASCII
// still maps to itself and the other bytes start as U+FFFD.
ByteTable buildByteTable(const LegacyCodec& codec) {
  ByteTable table{};
  Iconv cd("UTF-32LE", codec.iconvName);
  for (int byte = 0; byte < 256; ++byte) {
    char32_t cp = kReplacement;
    if (cd.ok()) {
      char in[1] = {static_cast<char>(byte)};
      unsigned char outBuf[16];
      char* inPtr = in;
      size_t inLeft = 1;
      char* outPtr = reinterpret_cast<char*>(outBuf);
      size_t outLeft = sizeof outBuf;
      // Back to the initial state, so that nothing from the previous byte leaks into this one.
      iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
      // The second call flushes: glibc's CP1255 and CP1258 converters hold a base letter back in
      // case a combining mark follows, and without the flush such letters would yield no output.
      const bool converted = iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) &&
                             iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft) != size_t(-1);
      if (converted && sizeof outBuf - outLeft >= 4) {
        cp = char32_t{outBuf[0]} | char32_t{outBuf[1]} << 8 | char32_t{outBuf[2]} << 16 |
             char32_t{outBuf[3]} << 24;
      } else if (byte >= 0x80 && byte <= 0x9F && codec.encoding.starts_with("windows-")) {
        // The web's windows-* tables fill the code page's holes with the C1 controls.
        cp = static_cast<char32_t>(byte);
      }
    } else if (byte < 0x80) {
      cp = static_cast<char32_t>(byte);
    }
    table[byte] = cp;
  }
  for (const auto& o : kTableOverrides) {
    if (o.encoding == codec.encoding) table[o.byte] = o.codePoint;
  }
  return table;
}

// Keyed by encoding rather than iconvName, since overrides and hole filling depend on the former.
// The returned reference stays good after the lock is released: map nodes do not move, and an
// entry is not changed or erased once inserted.
const ByteTable& byteTable(const LegacyCodec& codec) {
  static std::mutex mutex;
  static std::map<std::string_view, ByteTable> tables;
  std::lock_guard lock(mutex);
  auto it = tables.find(codec.encoding);
  if (it == tables.end()) it = tables.emplace(codec.encoding, buildByteTable(codec)).first;
  return it->second;
}

std::string decodeSingleByte(const LegacyCodec& codec, std::string_view bytes) {
  const ByteTable& table = byteTable(codec);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) appendUtf8(out, table[static_cast<unsigned char>(c)]);
  return out;
}

// Feeds the whole input to iconv and drains the output in chunks of up to 4096 bytes, putting
// U+FFFD where a sequence is bad. If the charset cannot be opened, the bytes are read as UTF-8
// instead.
std::string decodeMultiByte(const LegacyCodec& codec, std::string_view bytes) {
  Iconv cd("UTF-8", codec.iconvName);
  if (!cd.ok()) return decodeUtf8(bytes);
  std::string out;
  std::string chunk(4096, '\0');
  char* inPtr = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  auto drain = [&](char* outPtr) { out.append(chunk.data(), outPtr - chunk.data()); };
  while (inLeft > 0) {
    char* outPtr = chunk.data();
    size_t outLeft = chunk.size();
    const size_t r = iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft);
    // Saved before drain, whose append may allocate and change errno.
    const int err = errno;
    drain(outPtr);
    if (r != size_t(-1)) break;
    // The chunk is full; inPtr already stands at the first unconverted byte, so the next round
    // goes on with an empty chunk.
    if (err == E2BIG) continue;
    appendUtf8(out, kReplacement);
    if (err == EILSEQ) {
      ++inPtr;  // skip the offending byte and go on
      --inLeft;
      iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    } else {
      break;  // EINVAL: the body ends inside a sequence
    }
  }
  char* outPtr = chunk.data();
  size_t outLeft = chunk.size();
  // With no input, iconv writes out a character it still holds back, as the BIG5-HKSCS converter
  // may do.
  iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft);
  drain(outPtr);
  return decodeUtf8(out);  // defensive: the result must be valid UTF-8
}

bool tokenChar(char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  // With the letters and digits above, these are HTTP's token characters; ';', '=', '/', double
  // quotes and spaces are not among them, which is what ends a token in charsetParameter.
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

// The result points into kLabelTable, so it outlives the argument. " Latin1 " is trimmed and
// lowered to "latin1" and gives windows-1252; an unknown label gives nullopt.
std::optional<std::string_view> encodingForLabel(std::string_view label) {
  while (!label.empty() && asciiWhitespace(label.front())) label.remove_prefix(1);
  while (!label.empty() && asciiWhitespace(label.back())) label.remove_suffix(1);
  std::string lowered(label);
  for (char& c : lowered) c = asciiLower(c);
  if (lowered.empty() || lowered.find(' ') != std::string::npos) return std::nullopt;
  for (const auto& entry : kLabelTable) {
    std::string_view labels = entry.labels;
    while (!labels.empty()) {
      const size_t space = labels.find(' ');
      if (labels.substr(0, space) == lowered) return entry.encoding;
      labels = space == std::string_view::npos ? std::string_view() : labels.substr(space + 1);
    }
  }
  return std::nullopt;
}

// Parses type/subtype and then the parameters, with i as the cursor shared by the lambdas. A
// syntax error gives nullopt even after a charset was read: "text/html; charset=utf-8; x" yields
// nothing.
std::optional<std::string> charsetParameter(std::string_view value) {
  size_t i = 0;
  const size_t n = value.size();
  auto skipSpace = [&] {
    while (i < n && (value[i] == ' ' || value[i] == '\t')) ++i;
  };
  auto token = [&] {
    const size_t start = i;
    while (i < n && tokenChar(value[i])) ++i;
    return value.substr(start, i - start);
  };
  skipSpace();
  if (token().empty() || i >= n || value[i] != '/') return std::nullopt;
  ++i;
  if (token().empty()) return std::nullopt;
  std::optional<std::string> charset;
  for (;;) {
    skipSpace();
    if (i >= n) break;
    if (value[i] != ';') return std::nullopt;
    ++i;
    skipSpace();
    if (i >= n) break;
    std::string name(token());
    if (name.empty() || i >= n || value[i] != '=') return std::nullopt;
    ++i;
    std::string paramValue;
    if (i < n && value[i] == '"') {
      ++i;
      bool closed = false;
      while (i < n) {
        char c = value[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // A backslash makes the next character literal, so an escaped quote does not close the
        // string.
        if (c == '\\' && i < n) c = value[i++];
        paramValue.push_back(c);
      }
      if (!closed) return std::nullopt;
    } else {
      paramValue = std::string(token());
      if (paramValue.empty()) return std::nullopt;
    }
    for (char& c : name) c = asciiLower(c);
    // The first charset wins; its value keeps its case, as encodingForLabel lowers it.
    if (name == "charset" && !charset) charset = std::move(paramValue);
  }
  return charset;
}

// Expects a canonical name, not a label: "latin1" or an unknown name ends up in the UTF-8 decoder
// at the bottom.
std::string decodeWith(std::string_view encoding, std::string_view bytes) {
  if (encoding == "UTF-16LE") return decodeUtf16(bytes, false);
  if (encoding == "UTF-16BE") return decodeUtf16(bytes, true);
  if (encoding == "x-user-defined") return decodeUserDefined(bytes);
  // The body is not interpreted at all: however long, it becomes a single U+FFFD.
  if (encoding == "replacement") return bytes.empty() ? std::string() : std::string("\xEF\xBF\xBD");
  for (const auto& codec : kLegacyCodecs) {
    if (codec.encoding == encoding) {
      return codec.singleByte ? decodeSingleByte(codec, bytes) : decodeMultiByte(codec, bytes);
    }
  }
  return decodeUtf8(bytes);
}

// With no content type, a malformed one or an unknown charset, the encoding stays UTF-8 unless a
// byte order mark says otherwise.
std::string decodeBody(std::string_view bytes, std::optional<std::string_view> contentType) {
  std::string_view encoding = "UTF-8";
  if (contentType) {
    if (auto charset = charsetParameter(*contentType)) {
      if (auto known = encodingForLabel(*charset)) encoding = *known;
    }
  }
  // A byte order mark outweighs the declared charset, and it is cut off so that it does not show
  // up in the text as U+FEFF. FF FE 41 00 thus gives "A" whatever the header says.
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    encoding = "UTF-8";
    bytes.remove_prefix(3);
  } else if (bytes.starts_with("\xFF\xFE")) {
    encoding = "UTF-16LE";
    bytes.remove_prefix(2);
  } else if (bytes.starts_with("\xFE\xFF")) {
    encoding = "UTF-16BE";
    bytes.remove_prefix(2);
  }
  return decodeWith(encoding, bytes);
}

}  // namespace kavel::http
