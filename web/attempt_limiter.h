#pragma once
// Sign-in attempts per client address: at most `maxFailures` refused sign-ins (wrong password,
// wrong PIN, unknown reconnection token) in a sliding `window`; beyond that the address is
// refused without asking Pronote until its oldest failure leaves the window. A successful
// sign-in does not wipe the count, so good and bad attempts cannot be interleaved to guess.
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace kavel::web {

class AttemptLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  AttemptLimiter(int maxFailures, std::chrono::seconds window)
      : maxFailures_(maxFailures), window_(window) {}

  // Seconds the address must still wait; 0 when it may try.
  long long waitSeconds(const std::string& address);
  void recordFailure(const std::string& address);

 private:
  void prune(std::deque<Clock::time_point>& failures, Clock::time_point now) const;
  int maxFailures_;
  std::chrono::seconds window_;
  std::mutex mutex_;
  std::map<std::string, std::deque<Clock::time_point>> failures_;
};

}  // namespace kavel::web
