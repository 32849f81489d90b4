#pragma once

// What the finance, reports and dashboard routes share, so the three screens count money alike:
// the period in Moscow days, the order filters, the one query of scoped work orders with their money,
// the service category rule and the money-role check.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "http/auth.h"
#include "http/message.h"
#include "store/db.h"

namespace crmapi::api::money {

// Whole Moscow days from `from` to `to`, both included: [start_ms, end_ms).
struct Period {
  std::string from;
  std::string to;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  int days() const;
  // The period has not ended yet at `now_ms`.
  bool open_at(std::int64_t now_ms) const { return end_ms > now_ms; }
};

inline constexpr int kMaxPeriodDays = 731;

// `from` and `to` as given: 400 INVALID_DATE for a date that does not exist, INVALID_PERIOD when `to` is
// before `from`, PERIOD_TOO_LONG beyond kMaxPeriodDays.
kcrm::Result<Period, http::Response> period_between(std::string_view from, std::string_view to);
// The last `days` Moscow days up to today.
Period trailing_days(int days, std::int64_t now_ms);
// `days` of the query, one of `allowed` (400 INVALID_PERIOD otherwise), `fallback` when absent.
kcrm::Result<int, http::Response> days_param(const http::Request& req, std::initializer_list<int> allowed,
                                             int fallback);

// Filters that narrow the work orders; empty means all.
struct OrderFilters {
  std::string branch_id;
  std::string master_id;
  std::string category;  // a service category code
  std::string source;    // a lead source code
  std::string work;      // folded fragment of a work title
};

// Reads `branchId`, `masterId` (checked against the station: UNKNOWN_BRANCH, UNKNOWN_MASTER),
// `category` (UNKNOWN_CATEGORY; "ALL" for all), `source` (UNKNOWN_SOURCE; "ALL" for all) and `work`
// (kept from 2 characters after trimming) from the query.
kcrm::Result<OrderFilters, http::Response> read_filters(const http::Request& req, store::Connection& db,
                                                        const std::string& station_id);

bool is_service_category(std::string_view code);
bool is_lead_source(std::string_view code);

// Finance and reports are for the station's owner and its managers: 403 ROLE_FORBIDDEN for mechanics
// and dispatchers.
std::optional<http::Response> refuse_money_role(const http::StationScope& scope);

// The work orders of the station passing the filters, one row each with its money, as a CTE named
// `scoped` with the columns: id, number, status, created_at, closed_at, appointment_id, customer_id,
// master_id, branch_id, client_name, total_rub (lines less discount, never below 0), paid_rub (net of
// refunds), known_cost_rub (parts with a known cost), unknown_qty (part units without a cost).
// Cancelled orders are in it; callers say which statuses count.
// Parameters: ?1 station, ?2 branch, ?3 master, ?4 category, ?5 source, ?6 work ('' for none); a
// query that uses it numbers its own parameters from ?7.
const std::string& scoped_orders_cte();
void bind_scope(store::Statement& query, const std::string& station_id, const OrderFilters& filters);

// The SQL expression of a work line's service category; `title` is the title column.
std::string category_of(std::string_view title);

// A money amount that fits a whole-rouble field.
inline constexpr std::int64_t kMaxAmountRub = 1'000'000'000;

}  // namespace crmapi::api::money
