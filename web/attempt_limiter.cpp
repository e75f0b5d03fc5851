/*
 * Keeps each address's refused sign-ins as a queue of times, oldest first, which waitSeconds and
 * recordFailure both prune under the same mutex before they count or add.
 */
#include "attempt_limiter.h"

namespace kavel::web {

void AttemptLimiter::prune(std::deque<Clock::time_point>& failures, Clock::time_point now) const {
  while (!failures.empty() && now - failures.front() >= window_) failures.pop_front();
}

long long AttemptLimiter::waitSeconds(const std::string& address) {
  std::lock_guard lock(mutex_);
  auto it = failures_.find(address);
  if (it == failures_.end()) return 0;
  const auto now = Clock::now();
  prune(it->second, now);
  if (it->second.empty()) {
    failures_.erase(it);
    return 0;
  }
  if (static_cast<int>(it->second.size()) < maxFailures_) return 0;
  const auto left = window_ - (now - it->second.front());
  // Rounded up and never below 1, because 0 means the address may try: 59.2 seconds left gives 60.
  return std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(left).count());
}

void AttemptLimiter::recordFailure(const std::string& address) {
  std::lock_guard lock(mutex_);
  auto& failures = failures_[address];
  const auto now = Clock::now();
  prune(failures, now);
  failures.push_back(now);
  // Keep memory bounded per address.
  while (static_cast<int>(failures.size()) > maxFailures_) failures.pop_front();
}

}  // namespace kavel::web
