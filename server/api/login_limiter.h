#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace crmapi::api {

struct LoginLimits {
  int max_failures_per_phone = 5;
  int max_failures_per_address = 30;
  std::chrono::seconds window{15 * 60};  // failures older than this are forgotten
  std::chrono::seconds lockout{15 * 60};  // refusal time once a limit is reached
};

// Counts failed password sign-ins per phone and per client address; once either reaches its limit,
// sign-in from there is refused for the lockout time, even with the right password.
class LoginLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  explicit LoginLimiter(LoginLimits limits) : limits_(limits) {}

  bool is_blocked(const std::string& phone, const std::string& address);
  void record_failure(const std::string& phone, const std::string& address);
  void record_success(const std::string& phone);

 private:
  struct Counter {
    int failures = 0;
    Clock::time_point first_failure{};
    Clock::time_point blocked_until{};
  };
  bool blocked(std::unordered_map<std::string, Counter>& map, const std::string& key, Clock::time_point now);
  void add_failure(std::unordered_map<std::string, Counter>& map, const std::string& key, int limit,
                   Clock::time_point now);
  void forget_stale(Clock::time_point now);

  LoginLimits limits_;
  std::mutex mutex_;
  std::unordered_map<std::string, Counter> by_phone_;
  std::unordered_map<std::string, Counter> by_address_;
  Clock::time_point last_sweep_{};
};

}  // namespace crmapi::api
