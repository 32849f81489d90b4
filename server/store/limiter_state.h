#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "store/db.h"

namespace crmapi::store {

// One remembered value of a rate limit, shared by every process on the database. What the fields mean
// is the limiter's own: attempts counted or messages left (`amount`), the time of the last change
// (`last_at`) and the time a wait or a mark lasts until (`until_at`), all in milliseconds since the epoch.
struct LimiterRow {
  double amount = 0;
  std::int64_t last_at = 0;
  std::int64_t until_at = 0;
};

std::optional<LimiterRow> load_limiter_row(Connection& connection, std::string_view kind, std::string_view key);
void save_limiter_row(Connection& connection, std::string_view kind, std::string_view key, const LimiterRow& row);
void erase_limiter_row(Connection& connection, std::string_view kind, std::string_view key);
// Drops the rows of a kind last changed before `last_before` whose wait ended by `until_before`.
void erase_stale_limiter_rows(Connection& connection, std::string_view kind, std::int64_t last_before,
                              std::int64_t until_before);

}  // namespace crmapi::store
