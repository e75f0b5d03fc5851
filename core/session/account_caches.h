#pragma once
// Per-account caches of the teacher services, held by the session registry next to each
// session. Several commands of one account may run at once, so access goes through `mutex`.
#include <memory>
#include <mutex>

#include "common/json.h"
#include "session/registry.h"

namespace kavel::session {

struct AccountCaches {
  std::mutex mutex;
  // Messaging: {"_": [discussions...]} plus members keyed by discussion.
  Json discussionCache = Json{{"_", Json::array()}};
  // Gradebook: classes (list), services and students (maps keyed by class).
  Json gradeCache =
      Json{{"classes", Json::array()}, {"services", Json::object()}, {"students", Json::object()}};
};

}  // namespace kavel::session
