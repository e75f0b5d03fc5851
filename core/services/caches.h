#pragma once
// Per-account caches of the teacher services, held next to the session by the session
// registry (one set per signed-in account, fresh and empty with each entry).
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/json.h"
#include "services/messaging.h"
#include "services/pending.h"

namespace kavel::services {

// Classes, services and students in Pronote's own form {N, G, L}, fetched once per account.
struct GradeCache {
  std::mutex mutex;  // held by the local functions for a whole operation
  Json classes = Json::array();
  std::map<std::string, Json> services;  // class identifier -> services (G = 0)
  std::map<std::string, Json> students;  // class identifier -> students
};

struct AccountCaches {
  GradeCache grades;
  DiscussionCache discussions;
  PendingCache pending;  // the week's pending roll calls and diaries (services/pending.h)
};

inline std::shared_ptr<AccountCaches> makeAccountCaches() {
  return std::make_shared<AccountCaches>();
}

}  // namespace kavel::services
