// The finance report of a period: key figures, revenue by day, service and branch, lead sources,
// expense structure and the signed money journal. Every figure is an SQL aggregate over the scoped
// work orders, their cash journal and the expenses.
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "api/money_scope.h"
#include "core/time.h"

namespace crmapi::api {

namespace {

using nlohmann::json;
using money::OrderFilters;
using money::Period;

// The journal carries at most this many operations; more sets notes.capped.
constexpr int kJournalLimit = 250;

// This text is sent verbatim as notes.revenue. It states the convention the queries follow:
// revenue is dated by closed_at, while journal entries are dated by payment time.
const char* const kRevenueNote =
    "Выручка — стоимость заказ-нарядов, закрытых в периоде, по дню закрытия (время Москвы); "
    "поступления и возвраты в журнале — по дню платежа.";
// This text is sent as notes.external. It matches expenses_apply, which drops expenses under any
// master, category, source or work filter.
const char* const kExternalNote =
    "Расходы учитываются при фильтре по филиалу, но не по мастеру, услуге или источнику; "
    "данные внешней CRM и банковские выписки не включены.";

// Holds the aggregates of the period's closed scoped orders, read once by closed_orders and reused
// for the profit KPIs and the parts-cost expense line.
struct Closed {
  // This is the sum of total_rub: line amounts minus discount, clamped at zero per order.
  std::int64_t billed = 0;
  std::int64_t count = 0;
  // Only unpaid balances count; an overpaid order adds 0, not a negative amount. Example: total
  // 5000 and paid 3000 adds 2000.
  std::int64_t due = 0;
  // This is the cost of PART lines; lines with cost 0 add nothing here and are counted in
  // unknown_qty instead.
  std::int64_t known_cost = 0;
  // This is the summed quantity of PART lines whose cost is 0, and it can be fractional. Any
  // positive value marks profit as incomplete.
  double unknown_qty = 0;
};

// Expenses follow the branch filter only; narrowed to a master, a service or a source they are left out.
bool expenses_apply(const OrderFilters& filters) {
  // The work filter also counts, since expenses carry no work lines. Only the branch filter keeps
  // expenses in the report.
  return filters.master_id.empty() && filters.category.empty() && filters.source.empty() && filters.work.empty();
}

// The period is half-open [start_ms, end_ms), and orders are attributed by closed_at, so an order
// created earlier but closed in the period counts.
Closed closed_orders(store::Connection& db, const std::string& station, const OrderFilters& filters,
                     const Period& period) {
  auto query = db.prepare(money::scoped_orders_cte() +
                          "SELECT COALESCE(SUM(total_rub), 0), COUNT(*), COALESCE(SUM(MAX(0, total_rub - paid_rub)), 0),"
                          " COALESCE(SUM(known_cost_rub), 0), COALESCE(SUM(unknown_qty), 0)"
                          " FROM scoped WHERE status = 'CLOSED' AND closed_at >= ?7 AND closed_at < ?8");
  money::bind_scope(query, station, filters);
  query.bind(7, period.start_ms).bind(8, period.end_ms);
  // The aggregate always yields exactly one row, so a single step is read. run() then finishes the
  // statement.
  query.step();
  Closed out{query.integer(0), query.integer(1), query.integer(2), query.integer(3), query.real(4)};
  query.run();
  return out;
}

// Emits one entry per day of the period, including days with no closed orders, so the chart has no
// gaps.
json daily(store::Connection& db, const std::string& station, const OrderFilters& filters, const Period& period) {
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> by_day;
  auto query = db.prepare(money::scoped_orders_cte() +
                          "SELECT date((closed_at + 10800000) / 1000, 'unixepoch') AS day, SUM(total_rub), COUNT(*)"
                          " FROM scoped WHERE status = 'CLOSED' AND closed_at >= ?7 AND closed_at < ?8 GROUP BY day");
  money::bind_scope(query, station, filters);
  query.bind(7, period.start_ms).bind(8, period.end_ms);
  while (query.step()) by_day[query.text(0)] = {query.integer(1), query.integer(2)};
  json out = json::array();
  // The SQL day string must equal moscow_day_text for the same day. Otherwise the lookup misses
  // and that day shows zero revenue and orders.
  for (std::int64_t day = period.start_ms; day < period.end_ms; day += core::kDayMs) {
    std::string date = core::moscow_day_text(day);
    auto found = by_day.find(date);
    // A day absent from the grouped result becomes revenue 0 and orders 0.
    auto [revenue, orders] = found == by_day.end() ? std::pair<std::int64_t, std::int64_t>{0, 0} : found->second;
    out.push_back({{"date", date}, {"revenueRub", revenue}, {"orders", orders}});
  }
  return out;
}

// The scoped CTE's category filter keeps whole orders that contain a matching work line. The ?4
// test on the per-title code is applied again so that other work titles of those orders do not
// appear under the report.
json by_service(store::Connection& db, const std::string& station, const OrderFilters& filters, const Period& period) {
  // Summed by title first, so the category rule runs once per distinct title, not once per line.
  auto query = db.prepare(money::scoped_orders_cte() +
                          ", titles AS (SELECT l.title AS title, SUM(CAST(ROUND(l.quantity * l.price_rub) AS INTEGER))"
                          " AS amount FROM scoped o JOIN work_order_lines l ON l.order_id = o.id AND l.kind = 'WORK'"
                          " WHERE o.status = 'CLOSED' AND o.closed_at >= ?7 AND o.closed_at < ?8 GROUP BY l.title),"
                          " works AS (SELECT " + money::category_of("title") + " AS code, amount FROM titles)"
                          " SELECT code, SUM(amount) FROM works WHERE (?4 = '' OR code = ?4)"
                          " GROUP BY code ORDER BY SUM(amount) DESC, code");
  // Parameters ?1–?6 come from bind_scope, and ?7/?8 are the closing window used in the titles
  // subquery.
  money::bind_scope(query, station, filters);
  query.bind(7, period.start_ms).bind(8, period.end_ms);
  json out = json::array();
  while (query.step()) out.push_back({{"code", query.text(0)}, {"amountRub", query.integer(1)}});
  return out;
}

// Lists every branch of the station, even one with no closed orders (zeros through the LEFT JOIN).
// Orders whose resource has no branch match no row here.
json by_branch(store::Connection& db, const std::string& station, const OrderFilters& filters, const Period& period) {
  auto query = db.prepare(money::scoped_orders_cte() +
                          ", closed AS (SELECT branch_id, SUM(total_rub) AS revenue, SUM(known_cost_rub) AS cost,"
                          " SUM(unknown_qty) AS unknown FROM scoped"
                          " WHERE status = 'CLOSED' AND closed_at >= ?7 AND closed_at < ?8 GROUP BY branch_id)"
                          " SELECT b.id, b.name, COALESCE(c.revenue, 0), COALESCE(c.cost, 0), COALESCE(c.unknown, 0)"
                          " FROM branches b LEFT JOIN closed c ON c.branch_id = b.id"
                          " WHERE b.station_id = ?1 AND (?2 = '' OR b.id = ?2) ORDER BY b.is_main DESC, b.name");
  money::bind_scope(query, station, filters);
  query.bind(7, period.start_ms).bind(8, period.end_ms);
  json out = json::array();
  while (query.step()) {
    std::int64_t revenue = query.integer(2);
    // Margin is reported only when the branch's closed orders have no zero-cost part quantity.
    // Example: revenue 10000 and cost 4000 gives 6000; any unknown part quantity gives null.
    bool cost_known = query.real(4) == 0;
    out.push_back({{"id", query.text(0)},
                   {"name", query.text(1)},
                   {"revenueRub", revenue},
                   {"grossMarginRub", cost_known ? json(revenue - query.integer(3)) : json(nullptr)}});
  }
  return out;
}

// Recorded expenses by category, then the cost of parts of the closed orders.
json expense_structure(store::Connection& db, const std::string& station, const OrderFilters& filters,
                       const Period& period, std::int64_t parts_cost, std::int64_t& recorded_total) {
  // recorded_total is reset first, so the caller gets 0 when expenses are filtered out.
  json out = json::array();
  recorded_total = 0;
  // When a master, category, source or work filter is set, the list holds at most PARTS_COST and
  // recorded_total stays 0.
  if (expenses_apply(filters)) {
    auto query = db.prepare(
        "SELECT category, SUM(amount_rub) FROM expenses WHERE station_id = ?1 AND spent_at >= ?2 AND spent_at < ?3"
        " AND (?4 = '' OR branch_id = ?4) GROUP BY category ORDER BY SUM(amount_rub) DESC, category");
    query.bind(1, station).bind(2, period.start_ms).bind(3, period.end_ms).bind(4, filters.branch_id);
    while (query.step()) {
      recorded_total += query.integer(1);
      out.push_back({{"category", query.text(0)}, {"amountRub", query.integer(1)}});
    }
  }
  // Parts cost is appended after the recorded categories and only when positive. It is kept out of
  // recorded_total, so profit subtracts it separately as known_cost.
  if (parts_cost > 0) out.push_back({{"category", "PARTS_COST"}, {"amountRub", parts_cost}});
  return out;
}

// Leads are dated by their own created_at and honour only the branch and source filters; master,
// category and work do not narrow them.
json leads_by_source(store::Connection& db, const std::string& station, const OrderFilters& filters,
                     const Period& period) {
  auto query = db.prepare(
      "SELECT source, COUNT(*) FROM leads WHERE station_id = ?1 AND created_at >= ?2 AND created_at < ?3"
      " AND (?4 = '' OR branch_id = ?4) AND (?5 = '' OR source = ?5) GROUP BY source ORDER BY COUNT(*) DESC, source");
  // An empty filter string disables its condition through the "?N = ''" tests.
  query.bind(1, station).bind(2, period.start_ms).bind(3, period.end_ms).bind(4, filters.branch_id).bind(5, filters.source);
  json out = json::array();
  while (query.step()) out.push_back({{"source", query.text(0)}, {"total", query.integer(1)}});
  return out;
}

// Customers of the period's closed orders, and those among them who came before the period.
std::pair<std::int64_t, std::int64_t> returning_customers(store::Connection& db, const std::string& station,
                                                          const OrderFilters& filters, const Period& period) {
  // identified counts distinct known customers of closed orders in the period. The check for an
  // earlier visit reads work_orders directly, ignoring branch, master and other filters, and
  // accepts any non-cancelled order created before the period start.
  auto query = db.prepare(
      money::scoped_orders_cte() +
      ", visitors AS (SELECT DISTINCT customer_id FROM scoped WHERE status = 'CLOSED' AND closed_at >= ?7"
      " AND closed_at < ?8 AND customer_id IS NOT NULL)"
      " SELECT COUNT(*), COALESCE(SUM(EXISTS (SELECT 1 FROM work_orders w JOIN appointments a ON a.id = w.appointment_id"
      " WHERE w.station_id = ?1 AND a.customer_id = v.customer_id AND w.status <> 'CANCELLED' AND w.created_at < ?7)), 0)"
      " FROM visitors v");
  money::bind_scope(query, station, filters);
  query.bind(7, period.start_ms).bind(8, period.end_ms);
  query.step();
  std::pair<std::int64_t, std::int64_t> out{query.integer(0), query.integer(1)};
  query.run();
  return out;
}

// Maps an expense category to its display label for the journal.
const char* expense_label(const std::string& category) {
  static const std::map<std::string, const char*> labels = {
      {"RENT", "Аренда"},         {"UTILITIES", "Коммунальные"}, {"EQUIPMENT", "Оборудование"},
      {"ADVERTISING", "Реклама"}, {"TAXES", "Налоги (ручной учёт)"}, {"SUPPLIES", "Расходники"},
      {"OTHER", "Прочее"}};
  auto found = labels.find(category);
  // An unmapped category shows the OTHER label rather than failing.
  return found == labels.end() ? "Прочее" : found->second;
}

// The number comes from the order, and the kind decides the wording. Any kind other than REFUND or
// ADVANCE reads as a payment.
std::string payment_description(const std::string& kind, std::int64_t number) {
  std::string order = "заказ-наряду №" + std::to_string(number);
  if (kind == "REFUND") return "Возврат по " + order;
  if (kind == "ADVANCE") return "Аванс по " + order;
  return "Оплата по " + order;
}

// Payments, advances and refunds of the scoped orders and the recorded expenses, newest first, signed.
json transactions(store::Connection& db, const std::string& station, const OrderFilters& filters, const Period& period,
                  bool& capped) {
  // The payment branch joins scoped, so all order filters apply to it. The expense branch is
  // switched off by ?9 and filtered only by station, period and branch ?2. Refunds and expenses
  // carry negative amounts. Ties on time are ordered by id, so the order is stable.
  auto query = db.prepare(
      money::scoped_orders_cte() +
      "SELECT * FROM ("
      " SELECT p.id, p.created_at AS at, p.kind, o.number, o.client_name, o.branch_id,"
      "  CASE WHEN p.kind = 'REFUND' THEN -p.amount_rub ELSE p.amount_rub END, NULL"
      " FROM work_order_payments p JOIN scoped o ON o.id = p.order_id"
      " WHERE p.station_id = ?1 AND p.created_at >= ?7 AND p.created_at < ?8"
      " UNION ALL"
      " SELECT e.id, e.spent_at AS at, 'EXPENSE', NULL, e.category, e.branch_id, -e.amount_rub, e.note"
      " FROM expenses e WHERE ?9 AND e.station_id = ?1 AND e.spent_at >= ?7 AND e.spent_at < ?8"
      "  AND (?2 = '' OR e.branch_id = ?2)"
      ") ORDER BY at DESC, id LIMIT ?10");
  money::bind_scope(query, station, filters);
  // One row beyond the limit is requested only to detect overflow. Example: 251 matching rows
  // return 250 entries with capped set; exactly 250 leaves capped false.
  query.bind(7, period.start_ms).bind(8, period.end_ms).bind(9, expenses_apply(filters)).bind(10, kJournalLimit + 1);
  json out = json::array();
  while (query.step()) {
    // The check sits before the row is used, so the extra row is never emitted.
    if (out.size() == kJournalLimit) {
      capped = true;
      break;
    }
    std::string kind = query.text(2);
    bool expense = kind == "EXPENSE";
    std::string description;
    std::string counterparty;
    if (expense) {
      counterparty = expense_label(query.text(4));
      // An expense without a note gets a generated description from its label. For expenses,
      // column 4 is the category, not a client name.
      description = query.is_null(7) ? std::string("Расход: ") + counterparty : query.text(7);
    } else {
      description = payment_description(kind, query.integer(3));
      counterparty = query.text(4);
    }
    // Advances are reported with kind PAYMENT, but their description still says advance. Expenses
    // get an empty orderNumber, since their number column is NULL.
    out.push_back({{"id", query.text(0)},
                   {"at", core::iso_moscow(query.integer(1))},
                   {"kind", kind == "ADVANCE" ? "PAYMENT" : kind},
                   {"description", description},
                   {"counterparty", counterparty},
                   {"orderNumber", expense ? std::string() : std::to_string(query.integer(3))},
                   {"branchId", query.is_null(5) ? json(nullptr) : json(query.text(5))},
                   {"amountRub", query.integer(6)},
                   {"status", "RECORDED"}});
  }
  // This finishes the statement, also when the loop left it early at the cap.
  query.run();
  return out;
}

// Masters' pay for the period's closed orders, from the fixed payroll statements that counted them.
// Missing while a closed order of a master bound to a staff member is on no statement yet.
struct Payroll {
  // This is the pay summed from statement rows linked to the period's closed scoped orders.
  std::int64_t pay_rub = 0;
  // Set when at least one closed order has no statement row and its master is bound to a staff
  // member of the station. Orders of masters with no staff member never set it.
  bool missing = false;
};

// The LEFT JOIN keeps closed orders with no statement row, with p.order_id NULL; those rows feed
// the missing count.
Payroll payroll_of_closed(store::Connection& db, const std::string& station, const OrderFilters& filters,
                          const Period& period) {
  auto query = db.prepare(money::scoped_orders_cte() +
                          "SELECT COALESCE(SUM(p.pay_rub), 0),"
                          " COALESCE(SUM(CASE WHEN p.order_id IS NULL AND EXISTS (SELECT 1 FROM staff_members m"
                          "  WHERE m.station_id = ?1 AND m.master_resource_id = o.master_id) THEN 1 ELSE 0 END), 0)"
                          " FROM scoped o LEFT JOIN payroll_statement_orders p ON p.order_id = o.id"
                          " WHERE o.status = 'CLOSED' AND o.closed_at >= ?7 AND o.closed_at < ?8");
  money::bind_scope(query, station, filters);
  query.bind(7, period.start_ms).bind(8, period.end_ms);
  Payroll out;
  // The aggregate always returns a row; the guard only keeps the defaults if step() reports none.
  if (query.step()) {
    out.pay_rub = query.integer(0);
    out.missing = query.integer(1) > 0;
  }
  query.run();
  return out;
}

// The SQL must take the station as ?1 and return id and name as the first two columns.
json option_list(store::Connection& db, std::string_view sql, const std::string& station) {
  auto query = db.prepare(sql);
  query.bind(1, station);
  json out = json::array();
  while (query.step()) out.push_back({{"id", query.text(0)}, {"name", query.text(1)}});
  return out;
}

// Returns one snapshot of the finance report for the requested inclusive day range, within the
// role, filter and period limits checked here.
http::Response finance_dashboard(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  if (auto refused = money::refuse_money_role(scope)) return *refused;
  // Missing from or to parameters become empty strings, which period_between rejects as
  // INVALID_DATE.
  auto period = money::period_between(req.query_param("from").value_or(""), req.query_param("to").value_or(""));
  if (!period) return period.error();
  store::Transaction tx(db, store::TxMode::Deferred);  // one consistent read
  // Filters are validated inside the transaction, so the branch and master checks see the same
  // data as the report queries.
  auto filters = money::read_filters(req, db, scope.station_id);
  if (!filters) return filters.error();
  const std::string& station = scope.station_id;

  Closed closed = closed_orders(db, station, *filters, *period);
  std::int64_t recorded_expenses = 0;
  // Parts cost is passed in so it appears in the expense list. recorded_expenses receives only the
  // manually recorded amounts.
  json expenses = expense_structure(db, station, *filters, *period, closed.known_cost, recorded_expenses);
  auto [identified, returning] = returning_customers(db, station, *filters, *period);
  bool capped = false;
  json journal = transactions(db, station, *filters, *period, capped);

  Payroll payroll = payroll_of_closed(db, station, *filters, *period);
  // Payroll is appended last, after PARTS_COST, and only when positive.
  if (payroll.pay_rub > 0) expenses.push_back({{"category", "PAYROLL"}, {"amountRub", payroll.pay_rub}});
  // Profit is flagged incomplete when part costs are unknown, pay for some master's closed order
  // is on no statement yet, or the period has not ended.
  bool incomplete = closed.unknown_qty > 0 || payroll.missing || period->open_at(core::now_ms());
  // With no closed orders and no recorded expenses, profit is null rather than 0.
  bool anything = closed.count > 0 || recorded_expenses > 0;
  // Example: billed 100000, parts 30000, expenses 20000 and payroll 15000 give 35000. The result
  // can be negative.
  std::int64_t profit = closed.billed - closed.known_cost - recorded_expenses - payroll.pay_rub;

  // The average is rounded to the nearest rouble (100000 over 3 orders gives 33333). Unknown
  // quantity is rounded up (1.5 gives 2). The returning percentage is rounded (2 of 3 gives 67)
  // and is null without identified customers.
  json kpis = {
      {"billedRub", closed.billed},
      {"closedOrders", closed.count},
      {"averageOrderRub", closed.count > 0 ? static_cast<std::int64_t>(std::llround(
                                                 static_cast<double>(closed.billed) / static_cast<double>(closed.count)))
                                           : 0},
      {"estimatedProfitRub", anything ? json(profit) : json(nullptr)},
      {"profitIncomplete", incomplete},
      {"unknownPartQty", static_cast<std::int64_t>(std::ceil(closed.unknown_qty))},
      {"dueRub", closed.due},
      {"returningPercent",
       identified > 0 ? json(std::llround(static_cast<double>(returning) * 100.0 / static_cast<double>(identified)))
                      : json(nullptr)},
      {"returningCustomers", returning},
      {"identifiedCustomers", identified}};

  // The remaining sections are queried while the JSON is built, still inside the same transaction.
  json out = {
      {"period", {{"from", period->from}, {"to", period->to}}},
      {"kpis", kpis},
      {"notes", {{"capped", capped}, {"revenue", kRevenueNote}, {"external", kExternalNote}}},
      {"daily", daily(db, station, *filters, *period)},
      {"byService", by_service(db, station, *filters, *period)},
      {"expenses", expenses},
      {"leadsBySource", leads_by_source(db, station, *filters, *period)},
      {"byBranch", by_branch(db, station, *filters, *period)},
      {"transactions", journal},
      {"branches", option_list(db, "SELECT id, name FROM branches WHERE station_id = ?1 ORDER BY is_main DESC, name",
                               station)},
      {"masters", option_list(db,
                              "SELECT id, name FROM resources WHERE station_id = ?1 AND kind = 'MASTER' AND active = 1 "
                              "ORDER BY sort_order, name",
                              station)}};
  // The commit comes only after every query has run; the error returns above leave before it.
  tx.commit();
  return http::json_reply(200, out);
}

}  // namespace

void register_finance_routes(http::Router& router, ApiContext& ctx) {
  router.get("/partner/native-crm/finance/dashboard", station_route(ctx, http::Capability::Finance, Body::None, finance_dashboard));
}

}  // namespace crmapi::api
