#include "api/login_limiter.h"

#include <algorithm>

namespace crmapi::api {

namespace {

// Bounds the memory that sign-ins from ever new addresses can take.
constexpr std::size_t kMaxKnownPairs = 200'000;
constexpr auto kSweepEvery = std::chrono::minutes(1);

std::string pair_key(const std::string& phone, const std::string& address) { return phone + '\n' + address; }

}  // namespace

std::optional<std::chrono::milliseconds> AttemptCounters::wait_of(const std::string& key,
                                                                   LimiterClock::time_point now) const {
  auto it = counters_.find(key);
  if (it == counters_.end() || it->second.next_allowed <= now) return std::nullopt;
  return std::chrono::ceil<std::chrono::milliseconds>(it->second.next_allowed - now);
}

void AttemptCounters::count(const std::string& key, LimiterClock::time_point now) {
  Counter& counter = counters_[key];
  if (counter.attempts > 0 && now - counter.last_attempt > backoff_.window) counter.attempts = 0;
  ++counter.attempts;
  counter.last_attempt = now;
  int beyond = counter.attempts - free_attempts_;
  if (beyond < 0) return;
  auto delay = backoff_.first_delay;
  for (int i = 0; i < beyond && delay < backoff_.longest_delay; ++i) delay *= 2;
  counter.next_allowed = now + std::min(delay, backoff_.longest_delay);
}

void AttemptCounters::take_back(const std::string& key) {
  auto it = counters_.find(key);
  if (it != counters_.end() && it->second.attempts > 0) --it->second.attempts;
}

void AttemptCounters::forget(const std::string& key) { counters_.erase(key); }

void AttemptCounters::forget_stale(LimiterClock::time_point now) {
  for (auto it = counters_.begin(); it != counters_.end();) {
    bool stale = it->second.next_allowed <= now && now - it->second.last_attempt > backoff_.window;
    it = stale ? counters_.erase(it) : std::next(it);
  }
}

std::optional<std::chrono::milliseconds> CallLimiter::begin(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (now - last_sweep_ >= kSweepEvery) {
    last_sweep_ = now;
    calls_.forget_stale(now);
  }
  if (auto wait = calls_.wait_of(key, now)) return wait;
  calls_.count(key, now);
  return std::nullopt;
}

LoginLimiter::LoginLimiter(LoginLimits limits)
    : limits_(limits),
      backoff_{limits.first_delay, limits.longest_delay, limits.window},
      by_pair_(limits.free_failures_per_pair, backoff_),
      by_phone_(limits.free_failures_per_phone, backoff_),
      by_address_(limits.free_failures_per_address, backoff_) {}

bool LoginLimiter::is_known(const std::string& pair, Clock::time_point now) const {
  auto it = known_pairs_.find(pair);
  return it != known_pairs_.end() && it->second > now;
}

void LoginLimiter::forget_stale(Clock::time_point now) {
  if (now - last_sweep_ < kSweepEvery) return;
  last_sweep_ = now;
  for (auto* counters : {&by_pair_, &by_phone_, &by_address_}) counters->forget_stale(now);
  for (auto it = known_pairs_.begin(); it != known_pairs_.end();) {
    it = it->second <= now ? known_pairs_.erase(it) : std::next(it);
  }
}

std::optional<std::chrono::milliseconds> LoginLimiter::begin(const std::string& phone, const std::string& address,
                                                             Clock::time_point now) {
  std::lock_guard lock(mutex_);
  forget_stale(now);
  const std::string pair = pair_key(phone, address);
  std::optional<std::chrono::milliseconds> wait = by_pair_.wait_of(pair, now);
  if (!is_known(pair, now)) {
    for (auto other : {by_phone_.wait_of(phone, now), by_address_.wait_of(address, now)}) {
      if (other && (!wait || *other > *wait)) wait = other;
    }
  }
  if (wait) return wait;
  by_pair_.count(pair, now);
  by_phone_.count(phone, now);
  by_address_.count(address, now);
  return std::nullopt;
}

void LoginLimiter::succeeded(const std::string& phone, const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const std::string pair = pair_key(phone, address);
  by_pair_.forget(pair);
  by_phone_.take_back(phone);
  by_address_.take_back(address);
  if (known_pairs_.size() < kMaxKnownPairs || known_pairs_.count(pair) > 0) {
    known_pairs_[pair] = now + limits_.known_pair_lifetime;
  }
}

}  // namespace crmapi::api
