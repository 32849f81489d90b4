#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace crmapi::api::support {

// How fast the public chat may write: a writer (a guest key or a signed-in user) and an address each
// have a budget of messages that refills one message per interval.
struct MessageLimits {
  int writer_burst = 20;
  std::chrono::milliseconds writer_refill{3000};
  int address_burst = 60;
  std::chrono::milliseconds address_refill{1000};
};

// Counts the public chat's messages per writer and per address. A message is allowed only when both
// budgets hold one, and then takes one from each. Thread-safe.
class MessageLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  explicit MessageLimiter(MessageLimits limits) : limits_(limits) {}

  // Nothing when the message may go (it is counted), else how long until it may.
  std::optional<std::chrono::milliseconds> take(const std::string& writer, const std::string& address,
                                                Clock::time_point now = Clock::now());

 private:
  struct Budget {
    double messages = 0;
    Clock::time_point at{};
  };
  struct Rule {
    int burst;
    std::chrono::milliseconds refill;
  };
  // The budget under `key` brought up to `now`.
  Budget& current(std::unordered_map<std::string, Budget>& budgets, const std::string& key, Rule rule,
                  Clock::time_point now);
  static std::chrono::milliseconds wait_of(const Budget& budget, Rule rule);
  void forget_full(Clock::time_point now);

  MessageLimits limits_;
  std::mutex mutex_;
  std::unordered_map<std::string, Budget> by_writer_;
  std::unordered_map<std::string, Budget> by_address_;
  Clock::time_point last_sweep_{};
};

}  // namespace crmapi::api::support
