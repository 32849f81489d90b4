#include "api/support_limiter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace crmapi::api::support {

namespace {

// Budgets untouched for this long are full again and forgotten.
constexpr std::chrono::minutes kSweepEvery{1};

double refilled(double messages, MessageLimiter::Clock::duration elapsed, std::chrono::milliseconds refill, int burst) {
  double gained = std::chrono::duration<double, std::milli>(elapsed).count() / static_cast<double>(refill.count());
  return std::min(static_cast<double>(burst), messages + gained);
}

}  // namespace

MessageLimiter::Budget& MessageLimiter::current(std::unordered_map<std::string, Budget>& budgets,
                                                const std::string& key, Rule rule, Clock::time_point now) {
  auto [found, added] = budgets.try_emplace(key, Budget{static_cast<double>(rule.burst), now});
  Budget& budget = found->second;
  if (!added && now > budget.at) {
    budget.messages = refilled(budget.messages, now - budget.at, rule.refill, rule.burst);
    budget.at = now;
  }
  return budget;
}

std::chrono::milliseconds MessageLimiter::wait_of(const Budget& budget, Rule rule) {
  if (budget.messages >= 1) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(
      static_cast<std::int64_t>(std::ceil((1 - budget.messages) * static_cast<double>(rule.refill.count()))));
}

std::optional<std::chrono::milliseconds> MessageLimiter::take(const std::string& writer, const std::string& address,
                                                              Clock::time_point now) {
  const Rule writer_rule{limits_.writer_burst, limits_.writer_refill};
  const Rule address_rule{limits_.address_burst, limits_.address_refill};
  std::lock_guard lock(mutex_);
  forget_full(now);
  Budget& mine = current(by_writer_, writer, writer_rule, now);
  Budget& shared = current(by_address_, address, address_rule, now);
  if (mine.messages < 1 || shared.messages < 1) return std::max(wait_of(mine, writer_rule), wait_of(shared, address_rule));
  mine.messages -= 1;
  shared.messages -= 1;
  return std::nullopt;
}

void MessageLimiter::forget_full(Clock::time_point now) {
  if (now - last_sweep_ < kSweepEvery) return;
  last_sweep_ = now;
  auto full = [now](const Rule rule) {
    return [now, rule](const auto& entry) {
      return refilled(entry.second.messages, now - entry.second.at, rule.refill, rule.burst) >= rule.burst;
    };
  };
  std::erase_if(by_writer_, full(Rule{limits_.writer_burst, limits_.writer_refill}));
  std::erase_if(by_address_, full(Rule{limits_.address_burst, limits_.address_refill}));
}

}  // namespace crmapi::api::support
