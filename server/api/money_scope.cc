/*
 * Turns request input into validated money-report inputs: periods from explicit days or trailing
 * windows, and order filters checked against the station's branches, masters and fixed code lists.
 * It also supplies the shared SQL: scoped_orders_cte takes parameters ?1–?6, and bind_scope fills
 * them from an OrderFilters in that order. Any query built on the CTE must call bind_scope and put
 * its own values at ?7 and above. An empty filter string disables its condition throughout.
 */
#include "api/money_scope.h"

#include <array>

#include "core/text.h"
#include "core/time.h"
#include "store/text_fold.h"

namespace crmapi::api::money {

namespace {

constexpr std::array<std::string_view, 6> kServiceCategories = {"DIAGNOSTICS", "MAINTENANCE", "ENGINE",
                                                                "CHASSIS",     "ELECTRICAL",  "OTHER"};
constexpr std::array<std::string_view, 6> kLeadSources = {"MANUAL", "PHONE", "WEBSITE", "WALKIN", "MESSENGER", "OTHER"};

// A plain linear scan with an exact, case-sensitive match.
template <typename List>
bool listed(const List& list, std::string_view code) {
  for (std::string_view known : list) {
    if (known == code) return true;
  }
  return false;
}

http::Response refuse(std::string_view code) { return http::error_reply(400, code); }

bool resource_exists(store::Connection& db, const std::string& station_id, const std::string& id,
                     std::string_view kind) {
  auto query = db.prepare("SELECT 1 FROM resources WHERE id = ?1 AND station_id = ?2 AND kind = ?3");
  query.bind(1, id).bind(2, station_id).bind(3, kind);
  return query.has_row();
}

bool branch_exists(store::Connection& db, const std::string& station_id, const std::string& id) {
  auto query = db.prepare("SELECT 1 FROM branches WHERE id = ?1 AND station_id = ?2");
  query.bind(1, id).bind(2, station_id);
  return query.has_row();
}

}  // namespace

// The end is exclusive, so a one-day period gives 1.
int Period::days() const { return static_cast<int>((end_ms - start_ms) / core::kDayMs); }

// Both days are inclusive, and the end becomes the day after the last. The same day for from and
// to gives a one-day period; to before from is refused.
kcrm::Result<Period, http::Response> period_between(std::string_view from, std::string_view to) {
  auto start = core::parse_moscow_day(from);
  auto last = core::parse_moscow_day(to);
  if (!start || !last) return kcrm::Failure<http::Response>{refuse("INVALID_DATE")};
  if (*last < *start) return kcrm::Failure<http::Response>{refuse("INVALID_PERIOD")};
  Period period{std::string(from), std::string(to), *start, *last + core::kDayMs};
  if (period.days() > kMaxPeriodDays) return kcrm::Failure<http::Response>{refuse("PERIOD_TOO_LONG")};
  return period;
}

// Today is included. Example: days 7 gives a start of today minus 6 days and an end at the start
// of tomorrow, 7 days in all.
Period trailing_days(int days, std::int64_t now_ms) {
  std::int64_t today = core::moscow_day_start(now_ms);
  std::int64_t start = today - (days - 1) * core::kDayMs;
  return Period{core::moscow_day_text(start), core::moscow_day_text(today), start, today + core::kDayMs};
}

// A present value must equal the decimal text of an allowed number exactly, so "07" or " 7" is
// refused as INVALID_PERIOD.
kcrm::Result<int, http::Response> days_param(const http::Request& req, std::initializer_list<int> allowed,
                                             int fallback) {
  auto text = req.query_param("days");
  if (!text) return fallback;
  for (int days : allowed) {
    if (*text == std::to_string(days)) return days;
  }
  return kcrm::Failure<http::Response>{refuse("INVALID_PERIOD")};
}

bool is_service_category(std::string_view code) { return listed(kServiceCategories, code); }
bool is_lead_source(std::string_view code) { return listed(kLeadSources, code); }

// ALL means no filter. A branch or master must exist in the station, and a category or source must
// be in its fixed list. The work text is trimmed and folded, and kept only if it has at least 2
// characters; otherwise it is silently dropped.
kcrm::Result<OrderFilters, http::Response> read_filters(const http::Request& req, store::Connection& db,
                                                        const std::string& station_id) {
  OrderFilters filters;
  filters.branch_id = req.query_param("branchId").value_or("");
  filters.master_id = req.query_param("masterId").value_or("");
  filters.category = req.query_param("category").value_or("");
  filters.source = req.query_param("source").value_or("");
  if (filters.category == "ALL") filters.category.clear();
  if (filters.source == "ALL") filters.source.clear();
  if (!filters.branch_id.empty() && !branch_exists(db, station_id, filters.branch_id)) {
    return kcrm::Failure<http::Response>{refuse("UNKNOWN_BRANCH")};
  }
  if (!filters.master_id.empty() && !resource_exists(db, station_id, filters.master_id, "MASTER")) {
    return kcrm::Failure<http::Response>{refuse("UNKNOWN_MASTER")};
  }
  if (!filters.category.empty() && !is_service_category(filters.category)) {
    return kcrm::Failure<http::Response>{refuse("UNKNOWN_CATEGORY")};
  }
  if (!filters.source.empty() && !is_lead_source(filters.source)) {
    return kcrm::Failure<http::Response>{refuse("UNKNOWN_SOURCE")};
  }
  std::string work = core::trim(req.query_param("work").value_or(""));
  std::string folded = store::fold_text(work);
  if (core::utf8_length(folded) >= 2) filters.work = folded;
  return filters;
}

// Only these two roles are refused; every other role passes.
std::optional<http::Response> refuse_money_role(const http::StationScope& scope) {
  if (scope.staff_role == "MECHANIC" || scope.staff_role == "DISPATCHER") {
    return http::error_reply(403, "ROLE_FORBIDDEN");
  }
  return std::nullopt;
}

// The argument is inserted into the SQL as written, so it must be a column expression. Rules are
// tried by ascending priority value, and the first pattern found in the folded title wins; with no
// match the result is OTHER.
std::string category_of(std::string_view title) {
  std::string t(title);
  return "COALESCE((SELECT c.category FROM service_category_rules c WHERE instr(crm_fold(" + t +
         "), c.pattern) > 0 ORDER BY c.priority LIMIT 1), 'OTHER')";
}

// The text is built once and shared by every report query.
const std::string& scoped_orders_cte() {
  static const std::string sql =
      // The money columns are correlated subqueries over one order's lines (index on order_id), so a
      // query that keeps a few orders reads only their lines, and one that never selects them reads none.
      // Never materialised: a query that names `scoped` twice would otherwise compute every order's money.
      "WITH scoped AS NOT MATERIALIZED ("
      " SELECT w.id, w.number, w.status, w.created_at, w.closed_at, w.appointment_id, a.customer_id, a.master_id,"
      "  r.branch_id, a.client_name,"
      "  MAX(0, COALESCE((SELECT SUM(CAST(ROUND(l.quantity * l.price_rub) AS INTEGER)) FROM work_order_lines l"
      "   WHERE l.order_id = w.id), 0) - w.discount_rub) AS total_rub, w.paid_rub,"
      "  COALESCE((SELECT SUM(CAST(ROUND(l.quantity * l.cost_rub) AS INTEGER)) FROM work_order_lines l"
      "   WHERE l.order_id = w.id AND l.kind = 'PART'), 0) AS known_cost_rub,"
      "  COALESCE((SELECT SUM(l.quantity) FROM work_order_lines l"
      "   WHERE l.order_id = w.id AND l.kind = 'PART' AND l.cost_rub = 0), 0) AS unknown_qty"
      " FROM work_orders w JOIN appointments a ON a.id = w.appointment_id"
      " LEFT JOIN resources r ON r.id = a.resource_id"
      " WHERE w.station_id = ?1 AND (?2 = '' OR r.branch_id = ?2) AND (?3 = '' OR a.master_id = ?3)"
      "  AND (?4 = '' OR EXISTS (SELECT 1 FROM work_order_lines x WHERE x.order_id = w.id AND x.kind = 'WORK'"
      "   AND " + category_of("x.title") + " = ?4))"
      "  AND (?5 = '' OR EXISTS (SELECT 1 FROM leads l WHERE l.appointment_id = w.appointment_id AND l.source = ?5))"
      "  AND (?6 = '' OR EXISTS (SELECT 1 FROM work_order_lines x WHERE x.order_id = w.id"
      "   AND instr(crm_fold(x.title), ?6) > 0))) ";
  return sql;
}

// An empty string binds to each slot whose filter is unset, which switches that condition off in
// the CTE.
void bind_scope(store::Statement& query, const std::string& station_id, const OrderFilters& filters) {
  query.bind(1, station_id)
      .bind(2, filters.branch_id)
      .bind(3, filters.master_id)
      .bind(4, filters.category)
      .bind(5, filters.source)
      .bind(6, filters.work);
}

}  // namespace crmapi::api::money
