/*
 * Exercises the steps that open a Pronote session: cleaning the address, fetching and reading the
 * start page, encrypting the IV into a uuid, and decoding the instance parameters and server
 * description. Tests that need a network use FakePronote, which answers with whatever startPage
 * holds and records each request, so a test can change the reply between calls. Failures are
 * mostly compared by error name, because callers tell the kinds apart that way.
 */
#include "pronote/bootstrap.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "failures.h"
#include "fake_pronote.h"
#include "pronote/crypto.h"
#include "vectors.h"

using namespace kavel;
using namespace kavel::pronote;
using kavel::test::errorName;

// Outer spaces, query, fragment and a final .html page are dropped, and scheme and host become
// lower case. Only one trailing slash is removed, so a// becomes a/ and not a.
TEST(PronoteBootstrap, CleanURL) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"https://pronote.example.fr/pronote/professeur.html?login=true",
       "https://pronote.example.fr/pronote"},
      {"https://pronote.example.fr/pronote/", "https://pronote.example.fr/pronote"},
      {"https://pronote.example.fr/pronote/mobile.professeur.html#frag",
       "https://pronote.example.fr/pronote"},
      {"https://pronote.example.fr/pronote?x=1#y", "https://pronote.example.fr/pronote"},
      {"HTTPS://Pronote.Example.FR", "https://pronote.example.fr"},
      {"  http://127.0.0.1:4300/pronote/eleve.html ", "http://127.0.0.1:4300/pronote"},
      {"https://h.fr/a//", "https://h.fr/a/"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanURL(c.in), c.out) << c.in;
  // Each of these lacks a usable scheme or host, or has a space inside the scheme, and must be
  // refused instead of repaired.
  for (const char* bad : {"", "pronote.example.fr", "://x", "https://", "ht tp://x/"})
    EXPECT_EQ(errorName([&] { cleanURL(bad); }), "TypeError") << bad;
}

// The Start object is a JavaScript literal, not strict JSON: names may be bare or quoted either
// way, with spaces around the colons. Both spellings must give the same session values.
TEST(PronoteBootstrap, StartPageBothQuotingStyles) {
  const std::string dq =
      R"({"h":"4821937","a":8,"d":false,"MR":"ABCD","ER":"10001","sCrA":true,"sCoA":false,"http":true,"poll":false,"e":"E1","f":"K1"})";
  const std::string sq =
      R"({ 'h' : '4821937', a : 8, 'd':false, MR:'ABCD', "ER":'10001', sCrA : true, sCoA:false, http:true, poll:false, e:'E1', f:'K1' })";
  const auto one =
      sessionInformationFromHTML(test::startPageHtml("2024.3.9", dq), "https://x.fr/p");
  const auto two =
      sessionInformationFromHTML(test::startPageHtml("2024.3.9", sq), "https://x.fr/p");
  for (const auto* b : {&one, &two}) {
    const SessionInformation& i = b->information;
    EXPECT_EQ(b->version, (Version{2024, 3, 9}));
    EXPECT_EQ(i.url, "https://x.fr/p");
    // The page gives h as a quoted string, yet the identifier comes out as a number.
    EXPECT_EQ(i.id, 4821937);
    EXPECT_EQ(i.accountKind, 8);
    EXPECT_EQ(i.rsaModulus, "ABCD");
    EXPECT_EQ(i.rsaExponent, "10001");
    // This page carries its own MR and ER, so the built-in key is not used.
    EXPECT_FALSE(i.rsaFromConstants);
    EXPECT_TRUE(i.skipEncryption);
    EXPECT_FALSE(i.skipCompression);
    EXPECT_TRUE(i.http);
    EXPECT_EQ(i.tokenNumber, "E1");
    EXPECT_EQ(i.tokenKey, "K1");
    EXPECT_EQ(i.aesIV.size(), 16u);
    EXPECT_EQ(i.order, 0);
    EXPECT_TRUE(i.aesKey.empty());
  }
  // The IV is generated for each parse, so two readings of equivalent pages must differ.
  EXPECT_NE(one.information.aesIV, two.information.aesIV);
}

// From 2025.1.3 on, CrA and CoA switch a feature on, and leaving them out means skipping it.
// Before that, sCrA and sCoA ask for the skip, and leaving them out means no skip. Names from the
// other band are ignored: in the third row CrA:false gives skipEncryption and CoA:true keeps
// compression, whatever sCrA says.
TEST(PronoteBootstrap, SwitchesFollowTheVersionBand) {
  struct Case {
    const char* version;
    const char* object;
    bool skipEnc, skipComp;
  } cases[] = {
      {"2025.1.3", R"({h:1,a:8})", true, true},
      {"2025.1.3", R"({h:1,a:8,CrA:true,CoA:true})", false, false},
      {"2025.1.3", R"({h:1,a:8,CrA:false,CoA:true,sCrA:true})", true, false},
      {"2025.1.2", R"({h:1,a:8})", false, false},
      {"2025.1.2", R"({h:1,a:8,sCrA:true,sCoA:true,CrA:true})", true, true},
  };
  for (const auto& c : cases) {
    const auto b = sessionInformationFromHTML(test::startPageHtml(c.version, c.object), "u");
    EXPECT_EQ(b.information.skipEncryption, c.skipEnc) << c.version << c.object;
    EXPECT_EQ(b.information.skipCompression, c.skipComp) << c.version << c.object;
    // None of these objects has MR or ER, so the built-in key applies in both version bands. Its
    // exponent is 256 characters long, and the last six, from position 250, are 010001.
    EXPECT_TRUE(b.information.rsaFromConstants);
    EXPECT_EQ(b.information.rsaExponent.size(), 256u);
    EXPECT_EQ(b.information.rsaExponent.substr(250), "010001");
  }
}

// Long runs of letters or digits (a key, an identifier) are copied in one go, and names right
// after them still convert; a Start object longer than any real one is refused before work.
TEST(PronoteBootstrap, LongStartObjectValues) {
  const std::string run(40000, '7');
  const auto b = sessionInformationFromHTML(
      test::startPageHtml("2024.3.9", "{MR:'" + run + "',h:'12',a:8,ER:'AB'}"), "u");
  // The modulus stays text although it is all digits; turning it into a number would lose it.
  EXPECT_EQ(b.information.rsaModulus, run);
  EXPECT_EQ(b.information.id, 12);
  EXPECT_EQ(b.information.rsaExponent, "AB");

  const std::string tooLong(70000, 'Z');
  // The second object is short itself but followed by 70000 characters, so the limit must cover
  // all the text taken for the Start object, not just one value.
  for (const std::string& object : {"{MR:'" + tooLong + "',h:1,a:8}", "{h:1,a:8}" + tooLong}) {
    try {
      sessionInformationFromHTML(test::startPageHtml("2024.3.9", object), "u");
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.name(), "ProtocolError");
      // The message is checked too, because an object that cannot be parsed also raises
      // ProtocolError.
      EXPECT_STREQ(e.what(), "The Pronote start page's Start object is too long");
    }
  }
}

TEST(PronoteBootstrap, UnreadableStartPages) {
  EXPECT_EQ(errorName([] { sessionInformationFromHTML("<html>no version</html>", "u"); }),
            "PageUnavailableError");
  // ENT-captured pages pass the parsing failure on unchanged.
  EXPECT_EQ(
      errorName([] { sessionInformationFromHTML(test::startPageHtml("2024.1.1", "{h:"), "u"); }),
      "ProtocolError");

  // From here the pages go through sessionInformation, which fetches them and sorts failures into
  // kinds. The version marker matters: the suspended address text gives SuspendedIPError only when
  // a version is present, otherwise PageUnavailableError. In the last row a broken Start object
  // also ends as PageUnavailableError, where the direct parser above reports ProtocolError.
  test::FakePronote fake;
  SessionInformationOptions o;
  o.base = "https://pronote.example.fr/pronote";
  struct Case {
    std::string page;
    const char* kind;
  } cases[] = {
      {"<html>Votre adresse IP est provisoirement suspendue</html>", "PageUnavailableError"},
      {"<p>>PRONOTE 2024.1.1</p>Votre adresse IP est provisoirement suspendue", "SuspendedIPError"},
      {"<p>>PRONOTE 2024.1.1</p>Le site n'est pas disponible", "PageUnavailableError"},
      {"<p>>PRONOTE 2024.1.1</p>Le site est momentanément indisponible", "BusyPageError"},
      {"<p>>PRONOTE 2024.1.1</p>Start({h:1)}catch", "PageUnavailableError"},
  };
  for (const auto& c : cases) {
    fake.startPage = c.page;
    EXPECT_EQ(errorName([&] { sessionInformation(o, fake.fetcher()); }), c.kind) << c.page;
  }
}

TEST(PronoteBootstrap, StartPageRequest) {
  test::FakePronote fake;
  fake.startPage = test::startPageHtml("2024.3.9", "{h:7,a:8}");
  SessionInformationOptions o;
  o.base = "https://pronote.example.fr/pronote";
  o.params = {{"fd", "1"}, {"login", "true"}, {"id", "a b&c"}};
  o.cookies = {"appliMobile=1", "x=2"};
  sessionInformation(o, fake.fetcher());
  // The first request relied on mobile being on by default. Switching it off must drop the mobile.
  // prefix from the page name.
  o.mobile = false;
  o.params.clear();
  o.cookies.clear();
  sessionInformation(o, fake.fetcher());
  ASSERT_EQ(fake.requests.size(), 2u);
  const auto& r = fake.requests[0];
  // Parameters keep their order and are form encoded: the space in "a b&c" becomes a plus sign and
  // the ampersand %26, so it cannot start a new parameter.
  EXPECT_EQ(r.url,
            "https://pronote.example.fr/pronote/mobile.professeur.html?fd=1&login=true&id=a+b%26c");
  EXPECT_TRUE(r.manualRedirect);
  EXPECT_EQ(r.method, "GET");
  // All cookies travel in a single header placed before the user agent; the checks depend on that
  // order.
  EXPECT_EQ(r.headers.at(0), (std::pair<std::string, std::string>{"Cookie", "appliMobile=1; x=2"}));
  EXPECT_EQ(r.headers.at(1).second, std::string(kPronoteMobileUserAgent));
  EXPECT_EQ(fake.requests[1].url, "https://pronote.example.fr/pronote/professeur.html");
  // An empty cookie list must add no header at all, which leaves one.
  EXPECT_EQ(fake.requests[1].headers.size(), 1u);
}

TEST(PronoteBootstrap, UuidVectors) {
  const Json v = test::loadVectors("uuid.json");
  const std::string pem = v["rsaKey"]["privateKeyPem"].get<std::string>();
  // Undoes the encryption with the private key from the vectors. PKCS #1 v1.5 encryption padding
  // is random, so the ciphertext differs each time and only the decrypted value can be compared.
  // The output is cut to the length OpenSSL reports.
  auto rsaDecrypt = [&](const std::string& ct) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_decrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    std::string out(256, '\0');
    size_t len = out.size();
    EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                     reinterpret_cast<const unsigned char*>(ct.data()), ct.size());
    out.resize(len);
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    BIO_free(bio);
    return out;
  };
  for (const auto& c : v["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    SessionInformation info;
    info.aesIV = hexDecode(c["ivHex"].get<std::string>());
    info.rsaFromConstants = c["rsaFromConstants"].get<bool>();
    info.http = c["http"].get<bool>();
    info.rsaModulus = v["rsaKey"]["modulusHex"].get<std::string>();
    // The built-in key's exponent uses the 256-character form and a page's own key the short one,
    // so each case runs with the form its source would supply.
    info.rsaExponent = info.rsaFromConstants ? v["rsaKey"]["exponentHex256"].get<std::string>()
                                             : v["rsaKey"]["exponentHex"].get<std::string>();
    const std::string uuid = announcementUuid(info);
    EXPECT_EQ(uuid.size(), c["expectedUuidLength"].get<std::size_t>());
    // Some cases have one fixed answer and are compared directly; the others contain random
    // padding and go on to be decrypted.
    if (c.contains("expectedUuid")) {
      EXPECT_EQ(uuid, c["expectedUuid"].get<std::string>());
      continue;
    }
    // With the built-in key the base64 text is wrapped at 64 characters: CRLF stands at 64, then
    // at 64 + 2 + 64 = 130, and none follows the last line. With a page's own key it stays on one
    // line.
    if (info.rsaFromConstants) {
      EXPECT_EQ(uuid.substr(64, 2), "\r\n");
      EXPECT_EQ(uuid.substr(130, 2), "\r\n");
      EXPECT_NE(uuid.substr(uuid.size() - 2), "\r\n");
    } else {
      EXPECT_EQ(uuid.find('\r'), std::string::npos);
    }
    // Decoding has to cope with the line breaks too, and the result must be the session's IV.
    EXPECT_EQ(rsaDecrypt(base64Decode(uuid)), info.aesIV);
  }
  // The built-in key in use without a configured modulus is a clear configuration error.
  SessionInformation info;
  info.aesIV = std::string(16, 'x');
  info.rsaFromConstants = info.http = true;
  EXPECT_EQ(errorName([&] { announcementUuid(info); }), "ConfigError");
}

TEST(PronoteBootstrap, InstanceParametersDecoding) {
  const Json data = Json::parse(R"({
    "identifiantNav": "",
    "General": {
      "versionPN": "2024.3.9",
      "JourOuvre": {"_T": 7, "V": "16/09/2024"},
      "PremierLundi": {"_T": 7, "V": "02/09/2024"},
      "PremiereDate": {"_T": 7, "V": "02/09/2024"},
      "DerniereDate": {"_T": 7, "V": "04/07/2025"},
      "ListeHeuresFin": {"_T": 24, "V": [{"L": "09h00"}, {"L": "10h00"}]},
      "ListePeriodes": [{"N": "P1", "G": 2, "L": "Trimestre 1",
                         "dateDebut": {"V": "02/09/2024"}, "dateFin": {"V": "30/11/2024"}}],
      "listeJoursFeries": {"V": [{"N": "H1", "L": "Toussaint",
                         "dateDebut": {"V": "19/10/2024"}, "dateFin": {"V": "03/11/2024"}}]},
      "DomainesFrequences": [null, {"_T": 26, "V": "[1..3]"}, {"_T": 26, "V": "[3..4]"}],
      "LibellesFrequences": ["", "Q1", "Q2"],
      "PlacesParJour": 20
    }})");
  // The identifier in the JSON is empty and the one passed in is what ends up in the result.
  const InstanceParameters p = decodeInstanceParameters(data, std::string("nav-1"));
  EXPECT_EQ(p.version, (Version{2024, 3, 9}));
  // Dates are day first, so 02/09/2024 is 2 September.
  EXPECT_EQ(p.firstMonday, (DateTime{2024, 9, 2}));
  EXPECT_EQ(p.lastDate, (DateTime{2025, 7, 4}));
  EXPECT_EQ(p.navigatorIdentifier, "nav-1");
  EXPECT_EQ(p.endings, (std::vector<std::string>{"09h00", "10h00"}));
  ASSERT_EQ(p.periods.size(), 1u);
  EXPECT_EQ(p.periods[0].name, "Trimestre 1");
  EXPECT_EQ(p.periods[0].endDate, (DateTime{2024, 11, 30}));
  ASSERT_EQ(p.holidays.size(), 1u);
  EXPECT_EQ(p.holidays[0].name, "Toussaint");
  EXPECT_EQ(p.blocksPerDay, 20);
  // The position in DomainesFrequences is both the fortnight number and the index of its label,
  // and the null at 0 is skipped. The ranges [1..3] and [3..4] cover weeks 1 to 4, hence four
  // entries; week 3 is in both, and the later fortnight wins.
  ASSERT_EQ(p.weekFrequencies.size(), 4u);
  EXPECT_EQ(p.weekFrequencies.at(1).label, "Q1");
  EXPECT_EQ(p.weekFrequencies.at(3).fortnight, 2);  // listed under both
  EXPECT_EQ(p.weekFrequencies.at(3).label, "Q2");

  // An empty reply decodes to zero and empty values instead of throwing, so callers must be ready
  // for a 0.0.0 version.
  const InstanceParameters bare = decodeInstanceParameters(Json::object(), std::nullopt);
  EXPECT_EQ(bare.version, (Version{0, 0, 0}));
  EXPECT_EQ(bare.navigatorIdentifier, "");
  EXPECT_TRUE(bare.periods.empty());
  EXPECT_EQ(bare.blocksPerDay, 0);
  // The version is also accepted at the top level, without the General wrapper.
  EXPECT_EQ(decodeInstanceParameters(Json{{"versionPN", "2023.2.1"}}, std::nullopt).version,
            (Version{2023, 2, 1}));
}

TEST(PronoteBootstrap, ServerDescription) {
  test::FakePronote fake;
  fake.startPage = R"({"nomEtab":"Collège Test","version":[2024,3,9],"date":"2024-09-05",
    "espaces":[{"nom":"Espace Professeurs","URL":"professeur.html"}],
    "CAS":{"actif":true,"casURL":"https://ent.example.fr/cas","jetonCAS":"J"}})";
  // The address is cleaned first: professeur.html is gone from the request checked below.
  const ServerDescription d =
      instance("https://pronote.example.fr/pronote/professeur.html", fake.fetcher());
  EXPECT_EQ(
      fake.requests.at(0).url.rfind("https://pronote.example.fr/pronote/infoMobileApp.json?id=", 0),
      0u);
  // The id changes between calls, so only its length is checked: 36 characters, as in a
  // written-out UUID.
  EXPECT_EQ(fake.requests.at(0).url.size(),
            std::string("https://pronote.example.fr/pronote/infoMobileApp.json?id=").size() + 36);
  EXPECT_EQ(d.name, "Collège Test");
  ASSERT_EQ(d.accounts.size(), 1u);
  EXPECT_EQ(d.accounts[0].path, "professeur.html");
  EXPECT_EQ(d.casURL, "https://ent.example.fr/cas");
  EXPECT_EQ(d.casToken, "J");
  EXPECT_EQ(d.date, (DateTime{2024, 9, 5}));
  // An inactive CAS block hides its address even though casURL is filled in.
  fake.startPage = R"({"nomEtab":"x","espaces":[],"CAS":{"actif":false,"casURL":"u"}})";
  EXPECT_FALSE(instance("https://h.fr/p", fake.fetcher()).casURL);
  // The CAS block itself is required; without it the reply counts as malformed, just like one that
  // is not JSON.
  fake.startPage = R"({"nomEtab":"x","espaces":[]})";
  EXPECT_EQ(errorName([&] { instance("https://h.fr/p", fake.fetcher()); }), "ProtocolError");
  fake.startPage = "<html>";
  EXPECT_EQ(errorName([&] { instance("https://h.fr/p", fake.fetcher()); }), "ProtocolError");
}
