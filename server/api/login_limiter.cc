#include "api/login_limiter.h"

#include <algorithm>

namespace crmapi::api {

namespace {

// Bounds the memory that sign-ins from ever new addresses can take.
constexpr std::size_t kMaxKnownPairs = 200'000;

std::string pair_key(const std::string& phone, const std::string& address) { return phone + '\n' + address; }

}  // namespace

std::optional<std::chrono::milliseconds> LoginLimiter::wait_of(const std::unordered_map<std::string, Counter>& map,
                                                                const std::string& key, Clock::time_point now) const {
  auto it = map.find(key);
  if (it == map.end() || it->second.next_allowed <= now) return std::nullopt;
  return std::chrono::ceil<std::chrono::milliseconds>(it->second.next_allowed - now);
}

void LoginLimiter::count_failure(std::unordered_map<std::string, Counter>& map, const std::string& key,
                                 int free_failures, Clock::time_point now) {
  Counter& counter = map[key];
  if (counter.failures > 0 && now - counter.last_failure > limits_.window) counter.failures = 0;
  ++counter.failures;
  counter.last_failure = now;
  int beyond = counter.failures - free_failures;
  if (beyond < 0) return;
  auto delay = limits_.first_delay;
  for (int i = 0; i < beyond && delay < limits_.longest_delay; ++i) delay *= 2;
  counter.next_allowed = now + std::min(delay, limits_.longest_delay);
}

void LoginLimiter::take_back(std::unordered_map<std::string, Counter>& map, const std::string& key) {
  auto it = map.find(key);
  if (it != map.end() && it->second.failures > 0) --it->second.failures;
}

bool LoginLimiter::is_known(const std::string& pair, Clock::time_point now) const {
  auto it = known_pairs_.find(pair);
  return it != known_pairs_.end() && it->second > now;
}

void LoginLimiter::forget_stale(Clock::time_point now) {
  if (now - last_sweep_ < std::chrono::minutes(1)) return;
  last_sweep_ = now;
  for (auto* map : {&by_pair_, &by_phone_, &by_address_}) {
    for (auto it = map->begin(); it != map->end();) {
      bool stale = it->second.next_allowed <= now && now - it->second.last_failure > limits_.window;
      it = stale ? map->erase(it) : std::next(it);
    }
  }
  for (auto it = known_pairs_.begin(); it != known_pairs_.end();) {
    it = it->second <= now ? known_pairs_.erase(it) : std::next(it);
  }
}

std::optional<std::chrono::milliseconds> LoginLimiter::begin(const std::string& phone, const std::string& address,
                                                             Clock::time_point now) {
  std::lock_guard lock(mutex_);
  forget_stale(now);
  const std::string pair = pair_key(phone, address);
  std::optional<std::chrono::milliseconds> wait = wait_of(by_pair_, pair, now);
  if (!is_known(pair, now)) {
    for (auto other : {wait_of(by_phone_, phone, now), wait_of(by_address_, address, now)}) {
      if (other && (!wait || *other > *wait)) wait = other;
    }
  }
  if (wait) return wait;
  count_failure(by_pair_, pair, limits_.free_failures_per_pair, now);
  count_failure(by_phone_, phone, limits_.free_failures_per_phone, now);
  count_failure(by_address_, address, limits_.free_failures_per_address, now);
  return std::nullopt;
}

void LoginLimiter::succeeded(const std::string& phone, const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const std::string pair = pair_key(phone, address);
  by_pair_.erase(pair);
  take_back(by_phone_, phone);
  take_back(by_address_, address);
  if (known_pairs_.size() < kMaxKnownPairs || known_pairs_.count(pair) > 0) {
    known_pairs_[pair] = now + limits_.known_pair_lifetime;
  }
}

}  // namespace crmapi::api
