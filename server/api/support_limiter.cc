/*
 * Decides whether a public-chat message may be sent, using two token budgets stored as database
 * rows: one per writer key and one per remote address. take works inside one immediate
 * transaction. It sometimes sweeps stale rows, then brings both budgets up to now by the time
 * elapsed since each was last touched. It then either returns the longer of the two waits, or
 * spends one message from each budget and saves both rows.
 */
#include "api/support_limiter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "store/limiter_state.h"

namespace crmapi::api::support {

namespace {

constexpr std::string_view kWriters = "support-writer";
constexpr std::string_view kAddresses = "support-address";

struct Rule {
  std::string_view kind;
  int burst;
  std::chrono::milliseconds refill;
};

// The budget under `key` brought up to `now`: full when nothing is remembered.
store::LimiterRow current(store::Connection& db, const Rule& rule, const std::string& key, std::int64_t now) {
  auto row = store::load_limiter_row(db, rule.kind, key);
  if (!row) return {static_cast<double>(rule.burst), now, 0};
  if (now > row->last_at) {
    // Tokens gained are the elapsed milliseconds divided by the refill interval: with the writer
    // rule's 3000 ms, 4500 ms since last_at adds 1.5, capped at the burst.
    double gained = static_cast<double>(now - row->last_at) / static_cast<double>(rule.refill.count());
    row->amount = std::min(static_cast<double>(rule.burst), row->amount + gained);
    row->last_at = now;
  }
  return *row;
}

std::chrono::milliseconds wait_of(const store::LimiterRow& budget, const Rule& rule) {
  if (budget.amount >= 1) return std::chrono::milliseconds(0);
  // The time until the budget reaches one whole message: an amount of 0.25 with a 3000 ms refill
  // waits ceil(0.75 × 3000) = 2250 ms.
  return std::chrono::milliseconds(
      static_cast<std::int64_t>(std::ceil((1 - budget.amount) * static_cast<double>(rule.refill.count()))));
}

// Budgets untouched for a whole refill of their burst are full again and forgotten.
void forget_full(store::Connection& db, const Rule& rule, std::int64_t now) {
  store::erase_stale_limiter_rows(db, rule.kind, now - rule.burst * rule.refill.count(), now);
}

}  // namespace

std::optional<std::chrono::milliseconds> MessageLimiter::take(const std::string& writer, const std::string& address,
                                                              Clock::time_point when) {
  const Rule writer_rule{kWriters, limits_.writer_burst, limits_.writer_refill};
  const Rule address_rule{kAddresses, limits_.address_burst, limits_.address_refill};
  const std::int64_t now = limiter_ms(when);
  auto lease = db_.lease();
  store::Transaction tx(*lease, store::TxMode::Immediate);
  if (sweep_.due(now)) {
    forget_full(*lease, writer_rule, now);
    forget_full(*lease, address_rule, now);
  }
  store::LimiterRow mine = current(*lease, writer_rule, writer, now);
  store::LimiterRow shared = current(*lease, address_rule, address, now);
  // Both budgets are checked before either is spent, so a refusal leaves the other budget
  // untouched; the caller gets the longer of the two waits.
  if (mine.amount < 1 || shared.amount < 1) return std::max(wait_of(mine, writer_rule), wait_of(shared, address_rule));
  mine.amount -= 1;
  shared.amount -= 1;
  store::save_limiter_row(*lease, writer_rule.kind, writer, mine);
  store::save_limiter_row(*lease, address_rule.kind, address, shared);
  tx.commit();
  return std::nullopt;
}

}  // namespace crmapi::api::support
