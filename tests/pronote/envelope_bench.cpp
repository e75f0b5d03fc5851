// Sending a request and opening a ~200 KB reply, against the raw DEFLATE + AES work on the
// same bytes (the floor any envelope implementation pays).
#include <benchmark/benchmark.h>

#include "pronote/crypto.h"
#include "pronote/envelope.h"
#include "pronote/envelope_server.h"

using namespace kavel;
using namespace kavel::pronote;

namespace {

// A fixed session shared by the three benchmarks, so that key, IV and version are the same in each
// of them.
EnvelopeContext context() {
  EnvelopeContext ctx;
  ctx.url = "https://pronote.example.fr/pronote";
  ctx.accountKind = 8;
  ctx.sessionId = 4821937;
  ctx.aesKey = hexDecode("cf076bcb9e290e98f514f21823fcbbe0");
  ctx.aesIV = hexDecode("3f1c9a7e52d04b8e9a61c2f07d35e8b4");
  ctx.version = kVersion2025_1_3;
  return ctx;
}

// A timetable-like reply of about 200 KB of JSON text.
Json bigReply() {
  Json lessons = Json::array();
  // The whole array is serialized again on each pass to measure it, which is slow but happens
  // before the timed loops start.
  for (int i = 0; lessons.dump().size() < 200 * 1024; ++i) {
    Json contents = Json::array();
    contents.push_back(Json{{"G", 16}, {"L", "Français"}});
    contents.push_back(Json{{"G", 3}, {"L", "Mme Lefèvre"}});
    contents.push_back(Json{{"G", 17}, {"L", "Salle " + std::to_string(i % 40)}});
    Json lesson = Json::object();
    lesson["N"] = "31#L" + std::to_string(i);
    lesson["G"] = 0;
    lesson["DateDuCours"] = Json{{"_T", 7}, {"V", "16/03/2025 08:30:00"}};
    lesson["ListeContenus"] = Json{{"_T", 24}, {"V", contents}};
    lessons.push_back(std::move(lesson));
  }
  return Json{{"data", {{"ListeCours", lessons}}}, {"Signature", {{"onglet", 16}}}};
}

void BM_OpenReply200KB(benchmark::State& state) {
  const EnvelopeContext ctx = context();
  // Sealing is done once, outside the loop, so the timing covers opening alone.
  const std::string text = sealReply(ctx, "PageEmploiDuTemps", bigReply());
  for (auto _ : state) benchmark::DoNotOptimize(openReply(ctx, text));
  // Throughput counts the bytes of the sealed reply, not those of the JSON inside it.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_OpenReply200KB);

void BM_RawInflateDecrypt200KB(benchmark::State& state) {
  const EnvelopeContext ctx = context();
  const std::string plain = toJsonText(bigReply());
  // Compression comes before encryption, so the timed line decrypts first and inflates second.
  const std::string hex = aesEncrypt(deflateRaw(plain), ctx.aesKey, ctx.aesIV);
  for (auto _ : state) benchmark::DoNotOptimize(inflateRaw(aesDecrypt(hex, ctx.aesKey, ctx.aesIV)));
}
BENCHMARK(BM_RawInflateDecrypt200KB);

void BM_SealRequest(benchmark::State& state) {
  const EnvelopeContext ctx = context();
  const Json payload = Json::parse(
      R"({"data":{"ressource":{"N":"15#Xk2pQ9vT","G":3},"numeroSemaine":12},"Signature":{"onglet":16}})");
  // The order grows by two before each call, giving 5, 7, 9 and so on. It stays odd like the
  // request orders FakePronote expects, and each request has a new number to encrypt.
  long long order = 3;
  for (auto _ : state)
    benchmark::DoNotOptimize(sealRequest(ctx, order += 2, "PageEmploiDuTemps", &payload));
}
BENCHMARK(BM_SealRequest);

}  // namespace
