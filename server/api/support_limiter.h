#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "api/login_limiter.h"
#include "store/db.h"

namespace crmapi::api::support {

// How fast the public chat may write: a writer (a guest key or a signed-in user) and an address each
// have a budget of messages that refills one message per interval.
struct MessageLimits {
  int writer_burst = 20;
  std::chrono::milliseconds writer_refill{3000};
  int address_burst = 60;
  std::chrono::milliseconds address_refill{1000};
};

// Counts the public chat's messages per writer and per address, in the database, so every process on
// it draws on the same budgets. A message is allowed only when both budgets hold one, and then takes
// one from each. Thread-safe.
class MessageLimiter {
 public:
  using Clock = LimiterClock;
  MessageLimiter(store::Database& db, MessageLimits limits) : db_(db), limits_(limits) {}

  // Nothing when the message may go (it is counted), else how long until it may.
  std::optional<std::chrono::milliseconds> take(const std::string& writer, const std::string& address,
                                                Clock::time_point now = Clock::now());

 private:
  store::Database& db_;
  MessageLimits limits_;
  SweepSchedule sweep_;
};

}  // namespace crmapi::api::support
