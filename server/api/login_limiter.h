#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "store/db.h"

namespace crmapi::api {

// Wall-clock time: the limits are kept in the database and shared by every process on it.
using LimiterClock = std::chrono::system_clock;

// How repeated attempts slow down: beyond the free ones each further attempt doubles the wait, from
// the first delay up to the longest; attempts older than the window are forgotten.
struct Backoff {
  std::chrono::milliseconds first_delay{1000};
  std::chrono::milliseconds longest_delay{60'000};
  std::chrono::seconds window{15 * 60};
};

// Attempts counted per key of one kind under one backoff, kept in the database. Callers hold an
// Immediate transaction around each read-and-change.
class AttemptCounters {
 public:
  AttemptCounters(std::string kind, int free_attempts, const Backoff& backoff)
      : kind_(std::move(kind)), free_attempts_(free_attempts), backoff_(backoff) {}

  // How long the key must still wait, if at all. Times are milliseconds since the epoch.
  std::optional<std::chrono::milliseconds> wait_of(store::Connection& db, const std::string& key,
                                                   std::int64_t now) const;
  void count(store::Connection& db, const std::string& key, std::int64_t now);
  void take_back(store::Connection& db, const std::string& key);  // one counted attempt did not count after all
  void forget(store::Connection& db, const std::string& key);
  void forget_stale(store::Connection& db, std::int64_t now);

 private:
  std::string kind_;
  int free_attempts_;
  const Backoff& backoff_;
};

// Runs a sweep of stale rows at most once a minute per process.
class SweepSchedule {
 public:
  bool due(std::int64_t now);

 private:
  std::atomic<std::int64_t> last_{0};
};

// Slows down one kind of call per key (a station, say): every call counts, in every process on the
// database. Thread-safe.
class CallLimiter {
 public:
  using Clock = LimiterClock;
  CallLimiter(store::Database& db, std::string kind, int free_calls, Backoff backoff)
      : db_(db), backoff_(backoff), calls_(std::move(kind), free_calls, backoff_) {}
  CallLimiter(const CallLimiter&) = delete;
  CallLimiter& operator=(const CallLimiter&) = delete;

  // Counts the call, or answers how long to wait before the next one may start.
  std::optional<std::chrono::milliseconds> begin(const std::string& key, Clock::time_point now = Clock::now());

 private:
  store::Database& db_;
  Backoff backoff_;
  AttemptCounters calls_;
  SweepSchedule sweep_;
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
// succeeds. The counts live in the database, so every process on it holds the same limits. Thread-safe.
class LoginLimiter {
 public:
  using Clock = LimiterClock;
  LoginLimiter(store::Database& db, LoginLimits limits);
  LoginLimiter(const LoginLimiter&) = delete;
  LoginLimiter& operator=(const LoginLimiter&) = delete;

  // Starts an attempt, or answers how long to wait before the next one may start.
  std::optional<std::chrono::milliseconds> begin(const std::string& phone, const std::string& address,
                                                 Clock::time_point now = Clock::now());
  // The attempt begun for this phone and address had the right password.
  void succeeded(const std::string& phone, const std::string& address, Clock::time_point now = Clock::now());

 private:
  bool is_known(store::Connection& db, const std::string& pair, std::int64_t now) const;
  void forget_stale(store::Connection& db, std::int64_t now);

  store::Database& db_;
  LoginLimits limits_;
  Backoff backoff_;
  AttemptCounters by_pair_;
  AttemptCounters by_phone_;
  AttemptCounters by_address_;
  SweepSchedule sweep_;
};

// Milliseconds since the epoch of a limiter time.
std::int64_t limiter_ms(LimiterClock::time_point time);

}  // namespace crmapi::api
