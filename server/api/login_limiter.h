#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace crmapi::api {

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
  using Clock = std::chrono::steady_clock;
  explicit LoginLimiter(LoginLimits limits) : limits_(limits) {}

  // Starts an attempt, or answers how long to wait before the next one may start.
  std::optional<std::chrono::milliseconds> begin(const std::string& phone, const std::string& address,
                                                 Clock::time_point now = Clock::now());
  // The attempt begun for this phone and address had the right password.
  void succeeded(const std::string& phone, const std::string& address, Clock::time_point now = Clock::now());

 private:
  struct Counter {
    int failures = 0;
    Clock::time_point last_failure{};
    Clock::time_point next_allowed{};
  };
  std::optional<std::chrono::milliseconds> wait_of(const std::unordered_map<std::string, Counter>& map,
                                                   const std::string& key, Clock::time_point now) const;
  void count_failure(std::unordered_map<std::string, Counter>& map, const std::string& key, int free_failures,
                     Clock::time_point now);
  void take_back(std::unordered_map<std::string, Counter>& map, const std::string& key);
  bool is_known(const std::string& pair, Clock::time_point now) const;
  void forget_stale(Clock::time_point now);

  LoginLimits limits_;
  std::mutex mutex_;
  std::unordered_map<std::string, Counter> by_pair_;
  std::unordered_map<std::string, Counter> by_phone_;
  std::unordered_map<std::string, Counter> by_address_;
  std::unordered_map<std::string, Clock::time_point> known_pairs_;  // pair -> known until
  Clock::time_point last_sweep_{};
};

}  // namespace crmapi::api
