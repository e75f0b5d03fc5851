/*
 * Copies a JSON value recursively, turning date-times into text and leaving out two member names
 * at every depth.
 */
#include "services/plain_record.h"

#include "services/values.h"

namespace kavel::services {

Json toPlainRecord(const Json& value) {
  // Tested first, so whatever asDateTime accepts becomes text before the object and array branches
  // see it.
  if (auto t = asDateTime(value)) return formatCivil(*t);
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it.key() == "cache" || it.key() == "possessions") continue;
      out[it.key()] = toPlainRecord(it.value());
    }
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& v : value) out.push_back(toPlainRecord(v));
    return out;
  }
  return value;
}

}  // namespace kavel::services
