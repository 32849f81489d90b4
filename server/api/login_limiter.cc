#include "api/login_limiter.h"

namespace crmapi::api {

bool LoginLimiter::blocked(std::unordered_map<std::string, Counter>& map, const std::string& key,
                           Clock::time_point now) {
  auto it = map.find(key);
  return it != map.end() && it->second.blocked_until > now;
}

void LoginLimiter::add_failure(std::unordered_map<std::string, Counter>& map, const std::string& key, int limit,
                               Clock::time_point now) {
  Counter& counter = map[key];
  if (counter.failures == 0 || now - counter.first_failure > limits_.window) {
    counter.failures = 0;
    counter.first_failure = now;
  }
  ++counter.failures;
  if (counter.failures >= limit) {
    counter.blocked_until = now + limits_.lockout;
    counter.failures = 0;
  }
}

void LoginLimiter::forget_stale(Clock::time_point now) {
  if (now - last_sweep_ < std::chrono::minutes(1)) return;
  last_sweep_ = now;
  for (auto* map : {&by_phone_, &by_address_}) {
    for (auto it = map->begin(); it != map->end();) {
      bool stale = it->second.blocked_until <= now && now - it->second.first_failure > limits_.window;
      it = stale ? map->erase(it) : std::next(it);
    }
  }
}

bool LoginLimiter::is_blocked(const std::string& phone, const std::string& address) {
  std::lock_guard lock(mutex_);
  auto now = Clock::now();
  forget_stale(now);
  return blocked(by_phone_, phone, now) || blocked(by_address_, address, now);
}

void LoginLimiter::record_failure(const std::string& phone, const std::string& address) {
  std::lock_guard lock(mutex_);
  auto now = Clock::now();
  add_failure(by_phone_, phone, limits_.max_failures_per_phone, now);
  add_failure(by_address_, address, limits_.max_failures_per_address, now);
}

void LoginLimiter::record_success(const std::string& phone) {
  std::lock_guard lock(mutex_);
  by_phone_.erase(phone);
}

}  // namespace crmapi::api
