// The conversion every local result goes through before the page, on arbitrary values (JSON
// text; an object {"$date": seconds} stands for one of the records' tagged date-times, so
// that both kinds of values meet): it never fails.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "services/values.h"

namespace {

kavel::Json withDateTimes(const kavel::Json& value) {
  if (value.is_object()) {
    if (value.size() == 1 && value.contains("$date") && value["$date"].is_number_integer()) {
      // Within a few thousand years of 1970, as the services' dates are.
      const long long seconds = value["$date"].get<long long>() % 100'000'000'000LL;
      return kavel::services::dateTimeJson(
          kavel::services::CivilDateTime(std::chrono::seconds(seconds)));
    }
    kavel::Json out = kavel::Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = withDateTimes(*it);
    return out;
  }
  if (value.is_array()) {
    kavel::Json out = kavel::Json::array();
    for (const auto& v : value) out.push_back(withDateTimes(v));
    return out;
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto value = kavel::fuzz::replyData(data, size);
  if (!value) return 0;
  kavel::fuzz::deliver(withDateTimes(*value));
  return 0;
}
