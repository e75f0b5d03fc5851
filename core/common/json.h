#pragma once
// Member order is part of the Pronote wire format and of the records the page reads,
// so every JSON value in Kavel keeps insertion order.
#include <nlohmann/json.hpp>

namespace kavel {
using Json = nlohmann::ordered_json;
}  // namespace kavel
