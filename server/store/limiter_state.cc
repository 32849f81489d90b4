/*
 * Reads, upserts and deletes limiter_state rows keyed by kind and limit_key, so the limiter's
 * values live in the shared database rather than in one process.
 */
#include "store/limiter_state.h"

namespace crmapi::store {

std::optional<LimiterRow> load_limiter_row(Connection& connection, std::string_view kind, std::string_view key) {
  auto query = connection.prepare("SELECT amount, last_at, until_at FROM limiter_state WHERE kind = ?1 AND limit_key = ?2");
  query.bind(1, kind).bind(2, key);
  // No row gives nullopt; after the one row is read, run drains the query so the cached statement
  // ends finished.
  if (!query.step()) return std::nullopt;
  LimiterRow row{query.real(0), query.integer(1), query.integer(2)};
  query.run();
  return row;
}

void save_limiter_row(Connection& connection, std::string_view kind, std::string_view key, const LimiterRow& row) {
  // The upsert needs a unique constraint on (kind, limit_key); a second save for the same pair
  // overwrites all three values.
  connection
      .prepare(
          "INSERT INTO limiter_state (kind, limit_key, amount, last_at, until_at) VALUES (?1, ?2, ?3, ?4, ?5) "
          "ON CONFLICT (kind, limit_key) DO UPDATE SET amount = excluded.amount, last_at = excluded.last_at, "
          "until_at = excluded.until_at")
      .bind(1, kind)
      .bind(2, key)
      .bind(3, row.amount)
      .bind(4, row.last_at)
      .bind(5, row.until_at)
      .run();
}

void erase_limiter_row(Connection& connection, std::string_view kind, std::string_view key) {
  connection.prepare("DELETE FROM limiter_state WHERE kind = ?1 AND limit_key = ?2").bind(1, kind).bind(2, key).run();
}

void erase_stale_limiter_rows(Connection& connection, std::string_view kind, std::int64_t last_before,
                              std::int64_t until_before) {
  // A row goes only when both tests hold, strict on last_at and inclusive on until_at: with 1000
  // for both bounds, a row with last_at 900 and until_at 1000 is deleted, and one with until_at
  // 1001 is kept.
  connection.prepare("DELETE FROM limiter_state WHERE kind = ?1 AND last_at < ?2 AND until_at <= ?3")
      .bind(1, kind)
      .bind(2, last_before)
      .bind(3, until_before)
      .run();
}

}  // namespace crmapi::store
