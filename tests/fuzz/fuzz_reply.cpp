// Reply opener on arbitrary reply texts, in every version band and switch combination (the
// first byte chooses them): it may fail with an error kind, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/error.h"
#include "pronote/envelope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  kavel::pronote::EnvelopeContext ctx;
  ctx.url = "https://pronote.example.fr/pronote";
  ctx.accountKind = 8;
  ctx.sessionId = 4821937;
  ctx.aesKey = (data[0] & 8) ? "key" : "";
  ctx.aesIV = std::string(16, '\x3f');
  ctx.skipCompression = data[0] & 1;
  ctx.skipEncryption = data[0] & 2;
  static const kavel::pronote::Version kBands[] = {{2024, 3, 8}, {2024, 3, 9}, {2025, 1, 3}};
  ctx.version = kBands[(data[0] >> 4) % 3];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    kavel::pronote::openReply(ctx, text);
  } catch (const kavel::Error&) {
  }
  return 0;
}
