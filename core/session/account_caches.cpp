/*
 * Allocates a fresh set of caches, shared through the returned pointer.
 */
#include "session/account_caches.h"

namespace kavel::session {
std::shared_ptr<AccountCaches> makeAccountCaches() { return std::make_shared<AccountCaches>(); }
}  // namespace kavel::session
