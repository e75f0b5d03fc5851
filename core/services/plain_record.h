#pragma once
// Every result a local function hands to the page first becomes a plain record, so desktop
// results have the same shape as the companion web service's JSON.
#include "common/json.h"

namespace kavel::services {

// Date-times become "dd/mm/yyyy HH:MM" (the civil value, unchanged); members named `cache`
// or `possessions` are dropped; everything else is kept as it is.
Json toPlainRecord(const Json& value);

}  // namespace kavel::services
