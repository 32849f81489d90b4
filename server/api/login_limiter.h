#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace crmapi::api {

using LimiterClock = std::chrono::steady_clock;

// How repeated attempts slow down: beyond the free ones each further attempt doubles the wait, from
// the first delay up to the longest; attempts older than the window are forgotten.
struct Backoff {
  std::chrono::milliseconds first_delay{1000};
  std::chrono::milliseconds longest_delay{60'000};
  std::chrono::seconds window{15 * 60};
};

// Attempts counted per key under one backoff. Not thread-safe: the limiter that owns it locks.
class AttemptCounters {
 public:
  AttemptCounters(int free_attempts, const Backoff& backoff) : free_attempts_(free_attempts), backoff_(backoff) {}

  // How long the key must still wait, if at all.
  std::optional<std::chrono::milliseconds> wait_of(const std::string& key, LimiterClock::time_point now) const;
  void count(const std::string& key, LimiterClock::time_point now);
  void take_back(const std::string& key);  // one counted attempt did not count after all
  void forget(const std::string& key);
  void forget_stale(LimiterClock::time_point now);

 private:
  struct Counter {
    int attempts = 0;
    LimiterClock::time_point last_attempt{};
    LimiterClock::time_point next_allowed{};
  };
  int free_attempts_;
  const Backoff& backoff_;
  std::unordered_map<std::string, Counter> counters_;
};

// Slows down one kind of call per key (a station, say): every call counts. Thread-safe.
class CallLimiter {
 public:
  using Clock = LimiterClock;
  CallLimiter(int free_calls, Backoff backoff) : backoff_(backoff), calls_(free_calls, backoff_) {}
  CallLimiter(const CallLimiter&) = delete;
  CallLimiter& operator=(const CallLimiter&) = delete;

  // Counts the call, or answers how long to wait before the next one may start.
  std::optional<std::chrono::milliseconds> begin(const std::string& key, Clock::time_point now = Clock::now());

 private:
  Backoff backoff_;
  std::mutex mutex_;
  AttemptCounters calls_;
  Clock::time_point last_sweep_{};
};

struct LoginLimits {
  // Failures allowed before sign-in slows down: for one phone from one address, for one phone from
  // anywhere, and for any phones from one address.
  int free_failures_per_pair = 5;
  int free_failures_per_phone = 20;
  int free_failures_per_address = 30;
  // Beyond the free failures each further one doubles the wait, from the first delay up to the
  // longest; no limit ever holds a sign-in back longer than that.
  std::chrono::milliseconds first_delay{1000};
  std::chrono::milliseconds longest_delay{60'000};
  std::chrono::seconds window{15 * 60};  // failures older than this are forgotten
  // A phone that signed in from an address is not slowed there by the phone's or the address's
  // failures (only by its own) for this long.
  std::chrono::hours known_pair_lifetime{30 * 24};
};

// Slows password sign-in down after failures, per phone-and-address pair first. An attempt is counted
// as a failure when it starts (so concurrent guesses cannot slip past a limit) and taken back when it
// succeeds. Thread-safe.
class LoginLimiter {
 public:
  using Clock = LimiterClock;
  explicit LoginLimiter(LoginLimits limits);
  LoginLimiter(const LoginLimiter&) = delete;
  LoginLimiter& operator=(const LoginLimiter&) = delete;

  // Starts an attempt, or answers how long to wait before the next one may start.
  std::optional<std::chrono::milliseconds> begin(const std::string& phone, const std::string& address,
                                                 Clock::time_point now = Clock::now());
  // The attempt begun for this phone and address had the right password.
  void succeeded(const std::string& phone, const std::string& address, Clock::time_point now = Clock::now());

 private:
  bool is_known(const std::string& pair, Clock::time_point now) const;
  void forget_stale(Clock::time_point now);

  LoginLimits limits_;
  Backoff backoff_;
  std::mutex mutex_;
  AttemptCounters by_pair_;
  AttemptCounters by_phone_;
  AttemptCounters by_address_;
  std::unordered_map<std::string, Clock::time_point> known_pairs_;  // pair -> known until
  Clock::time_point last_sweep_{};
};

}  // namespace crmapi::api
