// CPU cost of one Pronote call on the client side: sealing a request (serialise, compress,
// encrypt) and opening a ~200 KB reply (decrypt, inflate, parse), next to the raw zlib + AES
// (OpenSSL EVP) work on the same bytes — the floor any envelope implementation pays.
// Counters (thread CPU time per call): envelope_us, raw_us, ratio = envelope / raw (aim: within
// 2x), parse_us = the JSON parse of the 200 KB reply alone, ratio_excl_parse = the envelope
// without that parse, against raw.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "pronote/crypto.h"
#include "pronote/envelope.h"
#include "pronote/envelope_server.h"

using namespace kavel;
using namespace kavel::pronote;

namespace {

EnvelopeContext context() {
  EnvelopeContext ctx;
  ctx.url = "https://pronote.example.fr/pronote";
  ctx.accountKind = 8;
  ctx.sessionId = 4821937;
  ctx.aesKey = "cf1200ff60832c07fa803d09adc82263";
  ctx.aesIV = hexDecode("3f1c9a7e52d04b8e9a61c2f07d35e8b4");
  ctx.version = kVersion2025_1_3;
  return ctx;
}

std::string numbered(std::string prefix, std::size_t n) { return prefix += std::to_string(n); }

// A timetable-like reply of about 200 KB of JSON text.
Json bigReply() {
  Json lessons = Json::array();
  for (std::size_t i = 0, size = 0; size < 200 * 1024; ++i) {
    Json contents = Json::array({Json{{"G", 16}, {"N", numbered("M", i % 12)}, {"L", "Français"}},
                                 Json{{"G", 3}, {"L", "Mme Lefèvre"}},
                                 Json{{"G", 17}, {"L", numbered("Salle ", i % 40)}}});
    lessons.push_back(Json{{"N", numbered("31#L", i)},
                           {"G", 0},
                           {"place", i % 200},
                           {"duree", 2},
                           {"DateDuCours", Json{{"_T", 7}, {"V", "16/03/2025 08:30:00"}}},
                           {"ListeContenus", Json{{"_T", 24}, {"V", contents}}}});
    size += lessons.back().dump().size() + 1;
  }
  return Json{{"data", {{"ListeCours", lessons}}}, {"Signature", {{"onglet", 16}}}};
}

const Json& requestPayload() {
  static const Json payload = Json::parse(
      R"({"data":{"ressource":{"N":"15#Xk2pQ9vT","G":3},"numeroSemaine":12,"avecAbsencesEleve":false,"avecConseilDeClasse":true,"estEDTPermanence":false,"avecRetenuesEleve":true},"Signature":{"onglet":16}})");
  return payload;
}

// --- Raw floor: zlib and OpenSSL EVP directly, keys derived once ----------------------------

struct RawKeys {
  unsigned char key[16];
  unsigned char iv[16];
};

RawKeys rawKeys(const EnvelopeContext& ctx) {
  RawKeys k{};
  const std::string key = md5(ctx.aesKey);
  const std::string iv = md5(ctx.aesIV);
  std::copy(key.begin(), key.end(), k.key);
  std::copy(iv.begin(), iv.end(), k.iv);
  return k;
}

std::string evpCbc(bool encrypt, const std::string& in, const RawKeys& k) {
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  std::string out(in.size() + 16, '\0');
  int n1 = 0, n2 = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  const auto* i = reinterpret_cast<const unsigned char*>(in.data());
  bool ok = EVP_CipherInit_ex(c, EVP_aes_128_cbc(), nullptr, k.key, k.iv, encrypt ? 1 : 0) == 1 &&
            EVP_CipherUpdate(c, o, &n1, i, static_cast<int>(in.size())) == 1 &&
            EVP_CipherFinal_ex(c, o + n1, &n2) == 1;
  EVP_CIPHER_CTX_free(c);
  if (!ok) throw std::runtime_error("EVP failed");
  out.resize(static_cast<std::size_t>(n1 + n2));
  return out;
}

std::string zDeflate(const std::string& in) {
  z_stream zs{};
  deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, static_cast<uLong>(in.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::string zInflate(const std::string& in, std::size_t expected) {
  z_stream zs{};
  inflateInit2(&zs, -15);
  std::string out(expected, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  inflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

// The bytes both sides work on: the request payload text, and the reply text with its
// compressed + encrypted form.
struct Fixture {
  EnvelopeContext ctx = context();
  std::string replyText;    // sealed reply as it comes off the wire (~hex of the cipher)
  std::string replyPlain;   // the reply's JSON text (~200 KB)
  std::string replyCipher;  // raw AES-CBC bytes of the DEFLATE of replyPlain
  std::string requestPlain;
  RawKeys keys;
  Fixture() {
    const Json reply = bigReply();
    replyText = sealReply(ctx, "PageEmploiDuTemps", reply);
    replyPlain = toJsonText(reply);
    keys = rawKeys(ctx);
    replyCipher = evpCbc(true, zDeflate(replyPlain), keys);
    requestPlain = toJsonText(requestPayload());
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// One call's raw work: deflate + encrypt the request, decrypt + inflate the reply.
std::size_t rawCall(const Fixture& f) {
  std::string sent = evpCbc(true, zDeflate(f.requestPlain), f.keys);
  std::string opened = zInflate(evpCbc(false, f.replyCipher, f.keys), f.replyPlain.size());
  return sent.size() + opened.size();
}

// One call through the core's envelope functions.
std::size_t envelopeCall(const Fixture& f, long long order) {
  SealedRequest req = sealRequest(f.ctx, order, "PageEmploiDuTemps", &requestPayload());
  Json reply = openReply(f.ctx, f.replyText);
  return req.body.size() + reply.size();
}

// CPU time of this thread, so that the ratio holds on a busy (shared) machine.
double threadCpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double microsPerCall(auto&& fn, int calls) {
  const double t0 = threadCpuMicros();
  for (int i = 0; i < calls; ++i) benchmark::DoNotOptimize(fn());
  return (threadCpuMicros() - t0) / calls;
}

void BM_EnvelopeCall200KB(benchmark::State& state) {
  const Fixture& f = fixture();
  long long order = 3;
  const double t0 = threadCpuMicros();
  for (auto _ : state) benchmark::DoNotOptimize(envelopeCall(f, order += 2));
  const double envelope = (threadCpuMicros() - t0) / static_cast<double>(state.iterations());
  // The raw floor, measured in the same process right after (a few calls are enough).
  const int rawCalls =
      static_cast<int>(std::max<benchmark::IterationCount>(state.iterations(), 20));
  const double raw = microsPerCall([&] { return rawCall(f); }, rawCalls);
  state.counters["envelope_us"] = envelope;
  state.counters["raw_us"] = raw;
  state.counters["ratio"] = envelope / raw;
  // The JSON parse of the opened reply alone, and what the envelope costs besides it.
  const int parseCalls =
      static_cast<int>(std::clamp<benchmark::IterationCount>(state.iterations(), 5, 50));
  const double parse = microsPerCall([&] { return parseJsonText(f.replyPlain); }, parseCalls);
  state.counters["parse_us"] = parse;
  state.counters["ratio_excl_parse"] = (envelope - parse) / raw;
  state.counters["reply_bytes"] = static_cast<double>(f.replyPlain.size());
  state.counters["wire_bytes"] = static_cast<double>(f.replyText.size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.replyPlain.size()));
}
BENCHMARK(BM_EnvelopeCall200KB)->Unit(benchmark::kMicrosecond);

void BM_RawZlibAes200KB(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(rawCall(f));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.replyPlain.size()));
}
BENCHMARK(BM_RawZlibAes200KB)->Unit(benchmark::kMicrosecond);

// The stages of opening the reply, to see where the envelope's time goes.
void BM_OpenStage(benchmark::State& state) {
  const Fixture& f = fixture();
  const std::string member =
      parseJsonText(f.replyText)[envelopeKeysFor(f.ctx.version).secured].get<std::string>();
  const std::string deflated = aesDecrypt(member, f.ctx.aesKey, f.ctx.aesIV);
  switch (state.range(0)) {
    case 0:
      state.SetLabel("parse outer reply");
      for (auto _ : state) benchmark::DoNotOptimize(parseJsonText(f.replyText));
      break;
    case 1:
      state.SetLabel("hex decode");
      for (auto _ : state) benchmark::DoNotOptimize(hexDecode(member));
      break;
    case 2:
      state.SetLabel("aesDecrypt (hex in)");
      for (auto _ : state) benchmark::DoNotOptimize(aesDecrypt(member, f.ctx.aesKey, f.ctx.aesIV));
      break;
    case 3:
      state.SetLabel("inflateRaw");
      for (auto _ : state) benchmark::DoNotOptimize(inflateRaw(deflated));
      break;
    case 4:
      state.SetLabel("parse 200 KB payload");
      for (auto _ : state) benchmark::DoNotOptimize(parseJsonText(f.replyPlain));
      break;
  }
}
BENCHMARK(BM_OpenStage)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
