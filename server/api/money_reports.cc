// The operational reports of the last 7, 30 or 90 days.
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

// This caps the topWorks list.
constexpr int kTopWorks = 10;

// Holds the validated inputs shared by both report endpoints.
struct ReportQuery {
  Period period;
  OrderFilters filters;
};

// Checks the role first, then days (7, 30 or 90, default 30), then the filters. The period ends
// with the current Moscow day.
kcrm::Result<ReportQuery, http::Response> read_report_query(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  if (auto refused = money::refuse_money_role(scope)) return kcrm::Failure<http::Response>{*refused};
  auto days = money::days_param(req, {7, 30, 90}, 30);
  if (!days) return kcrm::Failure<http::Response>{days.error()};
  auto filters = money::read_filters(req, db, scope.station_id);
  if (!filters) return kcrm::Failure<http::Response>{filters.error()};
  return ReportQuery{money::trailing_days(*days, core::now_ms()), *filters};
}

json period_json(const Period& period) { return {{"from", period.from}, {"to", period.to}}; }

// The transaction opens before the query is read, so the filter lookups and the report see one
// snapshot.
http::Response summary(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  store::Transaction tx(db, store::TxMode::Deferred);
  auto report = read_report_query(call);
  if (!report) return report.error();
  // Orders are dated by created_at here, unlike the finance report. Ranking is by quantity, then
  // amount (column 3), then title.
  auto query = db.prepare(money::scoped_orders_cte() +
                          "SELECT l.title, SUM(l.quantity), SUM(CAST(ROUND(l.quantity * l.price_rub) AS INTEGER))"
                          " FROM scoped o JOIN work_order_lines l ON l.order_id = o.id AND l.kind = 'WORK'"
                          " WHERE o.status <> 'CANCELLED' AND o.created_at >= ?7 AND o.created_at < ?8"
                          " GROUP BY l.title ORDER BY SUM(l.quantity) DESC, 3 DESC, l.title LIMIT ?9");
  money::bind_scope(query, scope.station_id, report->filters);
  query.bind(7, report->period.start_ms).bind(8, report->period.end_ms).bind(9, kTopWorks);
  json works = json::array();
  while (query.step()) {
    // Quantities are summed as reals. A whole value is sent as an integer (2.0 gives 2), and 1.5
    // stays fractional.
    double quantity = query.real(1);
    works.push_back({{"title", query.text(0)},
                     {"quantity", quantity == std::floor(quantity) ? json(static_cast<std::int64_t>(quantity))
                                                                   : json(quantity)},
                     {"amountRub", query.integer(2)}});
  }
  json out = {
      {"period", period_json(report->period)},
      {"topWorks", works},
      {"notes",
       {{"scope", "В отчёт входят заказ-наряды своей СТО, созданные в периоде; отменённые наряды не учитываются."},
        {"billed", "Сумма работ и запчастей — стоимость строк наряда за вычетом скидки, по дате создания наряда."},
        {"paid", "Оплаты считаются по дню платежа в кассовом журнале наряда, за вычетом возвратов."},
        {"profit", "Прибыль здесь не рассчитывается: себестоимость деталей и зарплаты — в финансовом отчёте."}}}};
  tx.commit();
  return http::json_reply(200, out);
}

// Created counts and closed counts are separate unions, and the rows are added into one pair per
// day.
json daily_counts(store::Connection& db, const std::string& station, const ReportQuery& report) {
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> by_day;
  auto query = db.prepare(money::scoped_orders_cte() +
                          "SELECT date((created_at + 10800000) / 1000, 'unixepoch') AS day, COUNT(*), 0 FROM scoped"
                          " WHERE status <> 'CANCELLED' AND created_at >= ?7 AND created_at < ?8 GROUP BY day"
                          " UNION ALL SELECT date((closed_at + 10800000) / 1000, 'unixepoch') AS day, 0, COUNT(*)"
                          " FROM scoped WHERE status = 'CLOSED' AND closed_at >= ?7 AND closed_at < ?8 GROUP BY day");
  money::bind_scope(query, station, report.filters);
  query.bind(7, report.period.start_ms).bind(8, report.period.end_ms);
  while (query.step()) {
    // Each day can arrive twice, once from each half of the union, so values are added rather than
    // assigned.
    auto& [created, closed] = by_day[query.text(0)];
    created += query.integer(1);
    closed += query.integer(2);
  }
  json out = json::array();
  for (std::int64_t day = report.period.start_ms; day < report.period.end_ms; day += core::kDayMs) {
    std::string date = core::moscow_day_text(day);
    // A day without rows is inserted as zero and zero, so every day of the period is emitted.
    auto [created, closed] = by_day[date];
    out.push_back({{"day", date}, {"created", created}, {"closed", closed}});
  }
  return out;
}

// The inner join drops orders with no master. closed counts rows where the status test is true,
// and the average is rounded (10000 over 3 gives 3333).
json masters(store::Connection& db, const std::string& station, const ReportQuery& report) {
  auto query = db.prepare(money::scoped_orders_cte() +
                          "SELECT r.id, r.name, COUNT(*), SUM(o.status = 'CLOSED'), SUM(o.total_rub)"
                          " FROM scoped o JOIN resources r ON r.id = o.master_id"
                          " WHERE o.status <> 'CANCELLED' AND o.created_at >= ?7 AND o.created_at < ?8"
                          " GROUP BY r.id ORDER BY SUM(o.total_rub) DESC, r.name");
  money::bind_scope(query, station, report.filters);
  query.bind(7, report.period.start_ms).bind(8, report.period.end_ms);
  json out = json::array();
  while (query.step()) {
    std::int64_t orders = query.integer(2);
    std::int64_t revenue = query.integer(4);
    out.push_back({{"id", query.text(0)},
                   {"name", query.text(1)},
                   {"orders", orders},
                   {"closed", query.integer(3)},
                   {"revenueRub", revenue},
                   {"averageRub", orders > 0 ? std::llround(static_cast<double>(revenue) / static_cast<double>(orders))
                                             : 0}});
  }
  return out;
}

// Leads honour only the branch filter. Each group holds at least one lead, so the divisor is never
// zero. Example: 3 booked of 8 gives 37.5, rounded to 38.
json sources(store::Connection& db, const std::string& station, const ReportQuery& report) {
  auto query = db.prepare(
      "SELECT source, COUNT(*), SUM(appointment_id IS NOT NULL) FROM leads WHERE station_id = ?1 AND created_at >= ?2"
      " AND created_at < ?3 AND (?4 = '' OR branch_id = ?4) GROUP BY source ORDER BY COUNT(*) DESC, source");
  query.bind(1, station).bind(2, report.period.start_ms).bind(3, report.period.end_ms).bind(4, report.filters.branch_id);
  json out = json::array();
  while (query.step()) {
    std::int64_t leads = query.integer(1);
    std::int64_t booked = query.integer(2);
    out.push_back({{"source", query.text(0)},
                   {"leads", leads},
                   {"booked", booked},
                   {"conversionPercent", std::llround(static_cast<double>(booked) * 100.0 / static_cast<double>(leads))}});
  }
  return out;
}

// Lists every active post of the station, even one with 0 appointments. The branch filter applies
// to the post itself and the master filter to the appointment.
json posts(store::Connection& db, const std::string& station, const ReportQuery& report) {
  auto query = db.prepare(
      "SELECT r.id, r.name, (SELECT COUNT(*) FROM appointments a WHERE a.resource_id = r.id AND a.status <> 'CANCELLED'"
      " AND a.starts_at >= ?2 AND a.starts_at < ?3 AND (?4 = '' OR a.master_id = ?4))"
      " FROM resources r WHERE r.station_id = ?1 AND r.kind = 'POST' AND r.active = 1 AND (?5 = '' OR r.branch_id = ?5)"
      " ORDER BY r.sort_order, r.name");
  query.bind(1, station).bind(2, report.period.start_ms).bind(3, report.period.end_ms)
      .bind(4, report.filters.master_id).bind(5, report.filters.branch_id);
  json out = json::array();
  while (query.step()) out.push_back({{"id", query.text(0)}, {"name", query.text(1)}, {"appointments", query.integer(2)}});
  return out;
}

// Customers of the period's orders who had an order before it.
std::int64_t repeat_customers(store::Connection& db, const std::string& station, const ReportQuery& report) {
  auto query = db.prepare(money::scoped_orders_cte() +
                          "SELECT COUNT(DISTINCT o.customer_id) FROM scoped o"
                          " WHERE o.status <> 'CANCELLED' AND o.created_at >= ?7 AND o.created_at < ?8"
                          " AND o.customer_id IS NOT NULL AND EXISTS (SELECT 1 FROM work_orders w"
                          " JOIN appointments a ON a.id = w.appointment_id WHERE w.station_id = ?1"
                          " AND a.customer_id = o.customer_id AND w.status <> 'CANCELLED' AND w.created_at < ?7)");
  money::bind_scope(query, station, report.filters);
  query.bind(7, report.period.start_ms).bind(8, report.period.end_ms);
  query.step();
  std::int64_t count = query.integer(0);
  query.run();
  return count;
}

http::Response operations(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  store::Transaction tx(db, store::TxMode::Deferred);
  auto report = read_report_query(call);
  if (!report) return report.error();
  const std::string& station = scope.station_id;
  json daily = daily_counts(db, station, *report);
  std::int64_t closed = 0;
  // closed is summed from the daily rows, so the KPI always equals the chart total.
  for (const json& day : daily) closed += day["closed"].get<std::int64_t>();
  json out = {
      {"period", period_json(report->period)},
      {"kpi",
       {{"closed", closed},
        {"normHours", nullptr},
        {"averageRepairHours", nullptr},
        {"repeatCustomers", repeat_customers(db, station, *report)},
        {"rating", nullptr},
        {"complaints", nullptr}}},
      {"daily", daily},
      {"masters", masters(db, station, *report)},
      {"sources", sources(db, station, *report)},
      {"posts", posts(db, station, *report)},
      {"notes",
       {{"repeat", "Повторный клиент — клиент наряда периода, у которого уже был наряд до начала периода."},
        {"closed", "Закрытые наряды считаются по дню закрытия (время Москвы)."},
        {"missing", "Нормо-часы, время ремонта, рейтинг и рекламации не ведутся в CRM и не рассчитываются."}}}};
  tx.commit();
  return http::json_reply(200, out);
}

}  // namespace

// Both report routes share the finance capability and read no body. read_report_query adds the
// role check.
void register_report_routes(http::Router& router, ApiContext& ctx) {
  router.get("/partner/native-crm/reports", station_route(ctx, http::Capability::Finance, Body::None, summary));
  router.get("/partner/native-crm/reports/operations", station_route(ctx, http::Capability::Finance, Body::None, operations));
}

}  // namespace crmapi::api
