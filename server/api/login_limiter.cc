/*
 * Keeps rate limits for calls and password sign-ins in database rows, one per kind and key, each
 * holding a count, the time of the last attempt and the time until which the key must wait.
 * AttemptCounters reads and updates those rows, CallLimiter drives one set of them, and
 * LoginLimiter drives three (pair, phone, address) plus rows marking pairs that recently signed
 * in. Each public method leases a connection, opens an Immediate transaction and commits only
 * after all its reads and writes. The begin methods also sweep stale rows first when due.
 */
#include "api/login_limiter.h"

#include <algorithm>
#include <limits>

#include "store/limiter_state.h"

namespace crmapi::api {

namespace {

constexpr std::int64_t kSweepEveryMs = 60'000;
constexpr std::string_view kKnownPairs = "login-known-pair";

// The newline keeps phone "12" at address "3" apart from phone "1" at address "23", as long as
// phones hold no newline.
std::string pair_key(const std::string& phone, const std::string& address) { return phone + '\n' + address; }

}  // namespace

std::int64_t limiter_ms(LimiterClock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

bool SweepSchedule::due(std::int64_t now) {
  std::int64_t last = last_.load();
  // Only the thread whose compare-exchange replaces the value it read gets a sweep; a racing
  // thread that read the same old time fails the exchange and gets false. With last_ starting at
  // 0, the first call with now of at least 60000 ms is due.
  return now - last >= kSweepEveryMs && last_.compare_exchange_strong(last, now);
}

std::optional<std::chrono::milliseconds> AttemptCounters::wait_of(store::Connection& db, const std::string& key,
                                                                   std::int64_t now) const {
  auto row = store::load_limiter_row(db, kind_, key);
  if (!row || row->until_at <= now) return std::nullopt;
  return std::chrono::milliseconds(row->until_at - now);
}

void AttemptCounters::count(store::Connection& db, const std::string& key, std::int64_t now) {
  store::LimiterRow row = store::load_limiter_row(db, kind_, key).value_or(store::LimiterRow{});
  const std::int64_t window = std::chrono::duration_cast<std::chrono::milliseconds>(backoff_.window).count();
  if (row.amount > 0 && now - row.last_at > window) row.amount = 0;
  row.amount += 1;
  row.last_at = now;
  int beyond = static_cast<int>(row.amount) - free_attempts_;
  // The wait starts once the count reaches the free number: with 5 free, first delay 1 s and
  // longest 60 s, the 5th attempt waits 1 s, the 6th 2 s, the 7th 4 s, and the 11th would reach 64
  // s and is cut to 60 s. Doubling stops at the cap, so a large count cannot overflow the delay.
  if (beyond >= 0) {
    auto delay = backoff_.first_delay;
    for (int i = 0; i < beyond && delay < backoff_.longest_delay; ++i) delay *= 2;
    row.until_at = now + std::min(delay, backoff_.longest_delay).count();
  }
  store::save_limiter_row(db, kind_, key, row);
}

void AttemptCounters::take_back(store::Connection& db, const std::string& key) {
  auto row = store::load_limiter_row(db, kind_, key);
  if (!row || row->amount <= 0) return;
  row->amount -= 1;
  store::save_limiter_row(db, kind_, key, *row);
}

void AttemptCounters::forget(store::Connection& db, const std::string& key) { store::erase_limiter_row(db, kind_, key); }

void AttemptCounters::forget_stale(store::Connection& db, std::int64_t now) {
  const std::int64_t window = std::chrono::duration_cast<std::chrono::milliseconds>(backoff_.window).count();
  store::erase_stale_limiter_rows(db, kind_, now - window, now);
}

std::optional<std::chrono::milliseconds> CallLimiter::begin(const std::string& key, Clock::time_point when) {
  const std::int64_t now = limiter_ms(when);
  auto lease = db_.lease();
  store::Transaction tx(*lease, store::TxMode::Immediate);
  if (sweep_.due(now)) calls_.forget_stale(*lease, now);
  auto wait = calls_.wait_of(*lease, key, now);
  // Only a call allowed to start is counted, so calls turned away while waiting do not lengthen
  // the wait.
  if (!wait) calls_.count(*lease, key, now);
  tx.commit();
  return wait;
}

LoginLimiter::LoginLimiter(store::Database& db, LoginLimits limits)
    : db_(db),
      limits_(limits),
      backoff_{limits.first_delay, limits.longest_delay, limits.window},
      by_pair_("login-pair", limits.free_failures_per_pair, backoff_),
      by_phone_("login-phone", limits.free_failures_per_phone, backoff_),
      by_address_("login-address", limits.free_failures_per_address, backoff_) {}

bool LoginLimiter::is_known(store::Connection& db, const std::string& pair, std::int64_t now) const {
  auto row = store::load_limiter_row(db, kKnownPairs, pair);
  return row && row->until_at > now;
}

void LoginLimiter::forget_stale(store::Connection& db, std::int64_t now) {
  for (auto* counters : {&by_pair_, &by_phone_, &by_address_}) counters->forget_stale(db, now);
  store::erase_stale_limiter_rows(db, kKnownPairs, std::numeric_limits<std::int64_t>::max(), now);
}

std::optional<std::chrono::milliseconds> LoginLimiter::begin(const std::string& phone, const std::string& address,
                                                             Clock::time_point when) {
  const std::int64_t now = limiter_ms(when);
  auto lease = db_.lease();
  store::Transaction tx(*lease, store::TxMode::Immediate);
  if (sweep_.due(now)) forget_stale(*lease, now);
  const std::string pair = pair_key(phone, address);
  std::optional<std::chrono::milliseconds> wait = by_pair_.wait_of(*lease, pair, now);
  // The phone's and the address's waits apply only to a pair not recently signed in; the longest
  // wait found wins, e.g. pair 2 s and phone 8 s give 8 s.
  if (!is_known(*lease, pair, now)) {
    for (auto other : {by_phone_.wait_of(*lease, phone, now), by_address_.wait_of(*lease, address, now)}) {
      if (other && (!wait || *other > *wait)) wait = other;
    }
  }
  // Any wait leaves all three counts untouched; otherwise the attempt counts as a failure under
  // every key before the password is checked.
  if (!wait) {
    by_pair_.count(*lease, pair, now);
    by_phone_.count(*lease, phone, now);
    by_address_.count(*lease, address, now);
  }
  tx.commit();
  return wait;
}

void LoginLimiter::succeeded(const std::string& phone, const std::string& address, Clock::time_point when) {
  const std::int64_t now = limiter_ms(when);
  auto lease = db_.lease();
  store::Transaction tx(*lease, store::TxMode::Immediate);
  const std::string pair = pair_key(phone, address);
  // A success clears the pair's failures entirely but takes only this attempt back from the phone
  // and the address, so other pairs' failures still count there. The pair is then known until now
  // plus the lifetime: 2,592,000,000 ms with the default 30 days.
  by_pair_.forget(*lease, pair);
  by_phone_.take_back(*lease, phone);
  by_address_.take_back(*lease, address);
  const std::int64_t lifetime = std::chrono::duration_cast<std::chrono::milliseconds>(limits_.known_pair_lifetime).count();
  store::save_limiter_row(*lease, kKnownPairs, pair, {0, now, now + lifetime});
  tx.commit();
}

}  // namespace crmapi::api
