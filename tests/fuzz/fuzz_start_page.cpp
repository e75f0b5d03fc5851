// Start-page parser on arbitrary HTML: it may reject the page, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/error.h"
#include "pronote/bootstrap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  try {
    kavel::pronote::sessionInformationFromHTML(html, "https://pronote.example.fr/pronote");
  } catch (const kavel::Error&) {
  }
  return 0;
}
