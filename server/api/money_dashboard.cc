// The dashboard: today's figures, the active work orders, the lead funnel, payments against billed
// value by day, today's post load, the next appointments and the urgent tasks.
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "api/money_scope.h"
#include "api/post_load.h"
#include "core/time.h"

namespace crmapi::api {

namespace {

using nlohmann::json;
using money::OrderFilters;
using money::Period;

// Caps the list, so the status counts and totalActive describe at most the 500 orders that start
// latest.
constexpr int kActiveOrderLimit = 500;
constexpr int kNextAppointments = 6;
constexpr int kTaskLimit = 12;
// The funnel starts at Moscow midnight 29 days before today, so today is the 30th day.
constexpr std::int64_t kFunnelDays = 30;

std::int64_t count_of(store::Connection& db, std::string_view sql, const std::string& station,
                      const std::string& branch, std::int64_t from = 0, std::int64_t to = 0) {
  auto query = db.prepare(sql);
  query.bind(1, station).bind(2, branch);
  // The period is bound only when either bound is non-zero, so queries without ?3 and ?4 can use
  // the defaults.
  if (from != 0 || to != 0) query.bind(3, from).bind(4, to);
  query.step();
  std::int64_t value = query.integer(0);
  query.run();
  return value;
}

// Received net of refunds and the value of the orders created, per Moscow day of the period.
json revenue_daily(store::Connection& db, const std::string& station, const OrderFilters& filters, const Period& period) {
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> by_day;
  // Payments and orders come as two UNION ALL parts, each with zero in the other's column, and are
  // summed per day below. Adding 10800000 ms, three hours, turns UTC times into Moscow days.
  // Refunds count negative, and cancelled orders add nothing to the billed value.
  auto query = db.prepare(
      money::scoped_orders_cte() +
      "SELECT date((p.created_at + 10800000) / 1000, 'unixepoch') AS day,"
      " SUM(CASE WHEN p.kind = 'REFUND' THEN -p.amount_rub ELSE p.amount_rub END), 0"
      " FROM work_order_payments p JOIN scoped o ON o.id = p.order_id"
      " WHERE p.station_id = ?1 AND p.created_at >= ?7 AND p.created_at < ?8 GROUP BY day"
      " UNION ALL SELECT date((created_at + 10800000) / 1000, 'unixepoch') AS day, 0, SUM(total_rub) FROM scoped"
      " WHERE status <> 'CANCELLED' AND created_at >= ?7 AND created_at < ?8 GROUP BY day");
  money::bind_scope(query, station, filters);
  // The period goes to ?7 and ?8, after the parameters bind_scope fills.
  query.bind(7, period.start_ms).bind(8, period.end_ms);
  while (query.step()) {
    // Both parts can give a row for the same day, so values are added, not assigned.
    auto& [paid, billed] = by_day[query.text(0)];
    paid += query.integer(1);
    billed += query.integer(2);
  }
  json out = json::array();
  // Looking each day up with operator[] gives days without payments or orders zeros, so the array
  // has one entry per day of the period.
  for (std::int64_t day = period.start_ms; day < period.end_ms; day += core::kDayMs) {
    std::string date = core::moscow_day_text(day);
    auto [paid, billed] = by_day[date];
    out.push_back({{"day", date}, {"paidRub", paid}, {"billedRub", billed}});
  }
  return out;
}

json active_orders(store::Connection& db, const std::string& station, const OrderFilters& filters) {
  auto query = db.prepare(
      money::scoped_orders_cte() +
      "SELECT o.id, o.number, o.status, o.total_rub, o.paid_rub, a.starts_at, a.client_name, a.car_label,"
      " COALESCE(v.image_path, a.image_path, ''), a.work_label,"
      " (SELECT COUNT(*) FROM work_order_lines l WHERE l.order_id = o.id AND l.kind = 'PART'), m.name,"
      " EXISTS (SELECT 1 FROM work_order_lines l JOIN stock_items s ON s.id = l.stock_item_id"
      "  WHERE l.order_id = o.id AND l.kind = 'PART' AND s.on_hand < l.quantity),"
      " EXISTS (SELECT 1 FROM additional_works x WHERE x.order_id = o.id AND x.status = 'PENDING')"
      " FROM scoped o JOIN appointments a ON a.id = o.appointment_id LEFT JOIN vehicles v ON v.id = a.vehicle_id"
      " LEFT JOIN resources m ON m.id = a.master_id WHERE o.status IN ('OPEN', 'IN_PROGRESS', 'READY')"
      " ORDER BY a.starts_at DESC LIMIT ?7");
  money::bind_scope(query, station, filters);
  query.bind(7, kActiveOrderLimit);
  json items = json::array();
  std::int64_t working = 0, waiting = 0, approval = 0, ready = 0;
  while (query.step()) {
    std::string status = query.text(2);
    bool waiting_parts = query.integer(12) != 0;
    bool pending_approval = query.integer(13) != 0;
    // Working counts OPEN and IN_PROGRESS, ready counts READY; the parts and approval flags are
    // counted apart and can overlap with either.
    working += status == "OPEN" || status == "IN_PROGRESS";
    ready += status == "READY";
    waiting += waiting_parts;
    approval += pending_approval;
    // dueRub never goes below zero: a total of 5000 with 6000 paid gives 0. A missing master
    // becomes JSON null.
    items.push_back({{"id", query.text(0)},
                     {"number", std::to_string(query.integer(1))},
                     {"status", status},
                     {"waitingParts", waiting_parts},
                     {"pendingApproval", pending_approval},
                     {"dueRub", std::max<std::int64_t>(0, query.integer(3) - query.integer(4))},
                     {"totalRub", query.integer(3)},
                     {"plannedAt", core::iso_moscow(query.integer(5))},
                     {"actualAt", nullptr},
                     {"clientName", query.text(6)},
                     {"carLabel", query.text(7)},
                     {"imagePath", query.text(8)},
                     {"workLabel", query.text(9)},
                     {"partsCount", query.integer(10)},
                     {"master", query.is_null(11) ? json(nullptr) : json(query.text(11))}});
  }
  // totalActive is the number of rows returned, so it too stops at kActiveOrderLimit.
  return {{"counts", {{"working", working}, {"waitingParts", waiting}, {"approval", approval}, {"ready", ready}}},
          {"totalActive", static_cast<std::int64_t>(items.size())},
          {"items", items}};
}

json funnel(store::Connection& db, const std::string& station, const std::string& branch, std::int64_t now) {
  auto query = db.prepare(
      "SELECT stage, COUNT(*) FROM leads WHERE station_id = ?1 AND (?2 = '' OR branch_id = ?2) AND created_at >= ?3"
      " GROUP BY stage");
  query.bind(1, station).bind(2, branch).bind(3, core::moscow_day_start(now) - (kFunnelDays - 1) * core::kDayMs);
  std::map<std::string, std::int64_t> counts;
  std::int64_t total = 0;
  while (query.step()) {
    counts[query.text(0)] = query.integer(1);
    total += query.integer(1);
  }
  json stages = json::array();
  // Stages come in this fixed order with 0 for any absent stage; total sums every row of the
  // query, so a stage outside this list counts in total but has no entry.
  for (const char* stage : {"NEW", "CONTACTED", "QUOTED", "BOOKED", "IN_PROGRESS", "WON", "LOST"}) {
    stages.push_back({{"stage", stage}, {"count", counts[stage]}});
  }
  return {{"stages", stages}, {"total", total}};
}

// Today's working window of the station in Moscow time; empty on a day off.
money::Interval working_window(store::Connection& db, const std::string& station, std::int64_t now) {
  std::int64_t today = core::moscow_day_start(now);
  auto query = db.prepare("SELECT week_days, opens_minute, closes_minute FROM schedule_settings WHERE station_id = ?1");
  query.bind(1, station);
  // A station without schedule settings gets 9:00 to 18:00 Moscow time on every day.
  if (!query.step()) return {today + 9 * 3600000LL, today + 18 * 3600000LL};
  std::string week_days = query.text(0);
  std::int64_t opens = query.integer(1);
  std::int64_t closes = query.integer(2);
  query.run();
  // today is a Moscow midnight in UTC milliseconds; adding the offset makes it a whole number of
  // days. When that gives day 0, the weekday is (0 + 3) % 7 + 1 = 4, Thursday.
  std::int64_t days_since_epoch = (today + core::kMoscowOffsetMs) / core::kDayMs;
  int weekday = static_cast<int>((days_since_epoch + 3) % 7) + 1;  // 1970-01-01 was a Thursday; Monday is 1
  // week_days lists working weekdays as digits; a day not listed gives an empty window.
  if (week_days.find(std::to_string(weekday)) == std::string::npos) return {today, today};
  // Opening and closing are minutes after Moscow midnight: 540 gives 09:00.
  return {today + opens * 60000, today + closes * 60000};
}

json post_load(store::Connection& db, const std::string& station, const std::string& branch, std::int64_t now) {
  money::Interval window = working_window(db, station, now);
  std::int64_t today = core::moscow_day_start(now);
  // busy holds the post's appointment intervals for load_percent; cars holds labels of cars now on
  // the post.
  struct Post {
    std::string id;
    std::string name;
    std::vector<money::Interval> busy;
    json cars = json::array();
  };
  std::vector<Post> posts;
  {
    auto query = db.prepare(
        "SELECT id, name FROM resources WHERE station_id = ?1 AND kind = 'POST' AND active = 1"
        " AND (?2 = '' OR branch_id = ?2) ORDER BY sort_order, name");
    query.bind(1, station).bind(2, branch);
    while (query.step()) posts.push_back({query.text(0), query.text(1), {}, json::array()});
  }
  // Maps post id to its position, so appointments on resources of other branches or inactive ones
  // are skipped below.
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < posts.size(); ++i) index[posts[i].id] = i;
  auto query = db.prepare(
      "SELECT resource_id, starts_at, ends_at, status, car_label FROM appointments WHERE station_id = ?1"
      " AND status <> 'CANCELLED' AND starts_at < ?3 AND ends_at > ?2 ORDER BY starts_at");
  // Takes every appointment overlapping the Moscow day, including ones begun yesterday or ending
  // tomorrow.
  query.bind(1, station).bind(2, today).bind(3, today + core::kDayMs);
  while (query.step()) {
    auto found = index.find(query.text(0));
    if (found == index.end()) continue;
    Post& post = posts[found->second];
    post.busy.push_back({query.integer(1), query.integer(2)});
    std::string status = query.text(3);
    // Every non-cancelled appointment adds busy time, but only ARRIVED or IN_PROGRESS ones with a
    // car label list the car.
    if ((status == "ARRIVED" || status == "IN_PROGRESS") && !query.text(4).empty()) post.cars.push_back(query.text(4));
  }
  json out = json::array();
  for (const Post& post : posts) {
    out.push_back({{"id", post.id},
                   {"name", post.name},
                   {"percent", money::load_percent(post.busy, window)},
                   {"cars", post.cars}});
  }
  return {{"posts", out}};
}

json next_appointments(store::Connection& db, const std::string& station, const std::string& branch, std::int64_t now) {
  auto query = db.prepare(
      "SELECT a.id, a.starts_at, a.client_name, a.car_label, a.work_label FROM appointments a"
      " LEFT JOIN resources r ON r.id = a.resource_id WHERE a.station_id = ?1 AND (?2 = '' OR r.branch_id = ?2)"
      " AND a.status <> 'CANCELLED' AND a.starts_at >= ?3 AND a.starts_at < ?4 ORDER BY a.starts_at LIMIT ?5");
  // From now to the end of the Moscow day, at most kNextAppointments. With a branch chosen, an
  // appointment without a resource has a null branch and drops out.
  query.bind(1, station).bind(2, branch).bind(3, now).bind(4, core::moscow_day_start(now) + core::kDayMs)
      .bind(5, kNextAppointments);
  json out = json::array();
  while (query.step()) {
    out.push_back({{"id", query.text(0)},
                   {"startsAt", core::iso_moscow(query.integer(1))},
                   {"clientName", query.text(2)},
                   {"carLabel", query.text(3)},
                   {"workLabel", query.text(4)}});
  }
  return out;
}

// Overdue call-backs first, then extra works awaiting the client's approval.
json tasks(store::Connection& db, const std::string& station, const std::string& branch, std::int64_t now) {
  json out = json::array();
  {
    auto query = db.prepare(
        "SELECT id, name, subject FROM leads WHERE station_id = ?1 AND (?2 = '' OR branch_id = ?2)"
        " AND stage NOT IN ('WON', 'LOST') AND next_contact_at IS NOT NULL AND next_contact_at < ?3"
        " ORDER BY next_contact_at LIMIT ?4");
    // Overdue call-backs on open leads, the longest overdue first, up to kTaskLimit; these are the
    // only urgent tasks.
    query.bind(1, station).bind(2, branch).bind(3, now).bind(4, kTaskLimit);
    while (query.step()) {
      out.push_back({{"id", query.text(0)},
                     {"kind", "CALL"},
                     {"title", "Перезвонить: " + query.text(1)},
                     {"description", query.text(2)},
                     {"href", "/leads"},
                     {"urgent", true}});
    }
  }
  auto query = db.prepare(
      "SELECT x.id, w.id, w.number, x.title, x.price_rub FROM additional_works x JOIN work_orders w ON w.id = x.order_id"
      " JOIN appointments a ON a.id = w.appointment_id LEFT JOIN resources r ON r.id = a.resource_id"
      " WHERE x.station_id = ?1 AND (?2 = '' OR r.branch_id = ?2) AND x.status = 'PENDING'"
      " AND w.status NOT IN ('CLOSED', 'CANCELLED') ORDER BY x.created_at LIMIT ?3");
  // Approvals have their own limit, so the list holds up to 24 tasks; only orders not closed or
  // cancelled count.
  query.bind(1, station).bind(2, branch).bind(3, kTaskLimit);
  while (query.step()) {
    out.push_back({{"id", query.text(0)},
                   {"kind", "APPROVAL"},
                   {"title", "Согласование: заказ-наряд №" + std::to_string(query.integer(2))},
                   {"description", query.text(3) + " — " + std::to_string(query.integer(4)) + " ₽"},
                   {"href", "/orders/" + query.text(1)},
                   {"urgent", false}});
  }
  return out;
}

// Items whose last two receipt batches came at different prices, the latest changes first.
json supplier_prices(store::Connection& db, const std::string& station) {
  json items = json::array();
  // ROW_NUMBER ranks each item's batches newest first, rowid breaking ties on equal times; joining
  // rank 1 with rank 2 keeps items with at least two batches, and only those whose price changed.
  auto query = db.prepare(
      "WITH ranked AS (SELECT b.item_id, b.unit_cost_rub, b.supplier_id, b.created_at, "
      " ROW_NUMBER() OVER (PARTITION BY b.item_id ORDER BY b.created_at DESC, b.rowid DESC) AS n "
      " FROM stock_batches b WHERE b.station_id = ?1) "
      "SELECT cur.item_id, s.title, s.sku, COALESCE(sp.name, s.supplier_name), prev.unit_cost_rub, cur.unit_cost_rub "
      "FROM ranked cur JOIN ranked prev ON prev.item_id = cur.item_id AND prev.n = 2 "
      "JOIN stock_items s ON s.id = cur.item_id LEFT JOIN suppliers sp ON sp.id = cur.supplier_id "
      "WHERE cur.n = 1 AND prev.unit_cost_rub <> cur.unit_cost_rub ORDER BY cur.created_at DESC LIMIT 20");
  query.bind(1, station);
  while (query.step()) {
    std::int64_t previous = query.integer(4);
    std::int64_t current = query.integer(5);
    // Change against the previous price, rounded half away from zero: 1000 to 1150 gives 15, 1000
    // to 1005 gives 1. A previous price of zero or less gives 100.
    std::int64_t percent = previous > 0 ? std::llround(static_cast<double>(current - previous) * 100.0 / static_cast<double>(previous)) : 100;
    items.push_back({{"itemId", query.text(0)},
                     {"title", query.text(1)},
                     {"sku", query.text(2)},
                     {"supplier", query.text(3)},
                     {"percent", percent},
                     {"previousRub", previous},
                     {"currentRub", current}});
  }
  return items;
}

http::Response dashboard(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto days = money::days_param(req, {7, 14, 30}, 14);
  if (!days) return days.error();
  store::Transaction tx(db, store::TxMode::Deferred);  // one consistent read
  OrderFilters filters;
  filters.branch_id = req.query_param("branchId").value_or("");
  if (!filters.branch_id.empty()) {
    auto query = db.prepare("SELECT 1 FROM branches WHERE id = ?1 AND station_id = ?2");
    query.bind(1, filters.branch_id).bind(2, scope.station_id);
    // A branch of another station is rejected the same as one that does not exist.
    if (!query.has_row()) return http::error_reply(400, "UNKNOWN_BRANCH");
  }
  const std::string& station = scope.station_id;
  const std::string& branch = filters.branch_id;
  // All day bounds below come from this one now, so every section agrees on which day is today.
  const std::int64_t now = core::now_ms();
  const std::int64_t today = core::moscow_day_start(now);

  // At least two days are fetched so yesterday's figure exists; the last entry is read as today
  // and the one before as yesterday.
  json daily = revenue_daily(db, station, filters, money::trailing_days(std::max(*days, 2), now));
  std::int64_t paid_today = daily.back()["paidRub"].get<std::int64_t>();
  std::int64_t paid_yesterday = daily[daily.size() - 2]["paidRub"].get<std::int64_t>();
  // Drops the oldest entry only when more days were fetched than asked for: with days 1, two are
  // fetched and one is kept.
  if (static_cast<int>(daily.size()) > *days) daily.erase(daily.begin());
  json delta = nullptr;
  // No percentage when nothing was paid yesterday: yesterday 20000 and today 25000 give 25,
  // yesterday 0 gives null.
  if (paid_yesterday != 0) {
    delta = std::llround(static_cast<double>(paid_today - paid_yesterday) * 100.0 / static_cast<double>(paid_yesterday));
  }

  // ?3 and ?4 are one Moscow day's bounds, passed to count_of for today and for tomorrow.
  constexpr std::string_view kAppointmentsOn =
      "SELECT COUNT(*) FROM appointments a LEFT JOIN resources r ON r.id = a.resource_id WHERE a.station_id = ?1"
      " AND (?2 = '' OR r.branch_id = ?2) AND a.status <> 'CANCELLED' AND a.starts_at >= ?3 AND a.starts_at < ?4";
  json orders = active_orders(db, station, filters);
  // activeOrders counts OPEN and IN_PROGRESS orders only, not READY ones.
  json kpis = {
      {"openLeads", count_of(db,
                             "SELECT COUNT(*) FROM leads WHERE station_id = ?1 AND (?2 = '' OR branch_id = ?2)"
                             " AND stage NOT IN ('WON', 'LOST')",
                             station, branch)},
      {"activeOrders", orders["counts"]["working"]},
      {"paidTodayRub", paid_today},
      {"paidYesterdayRub", paid_yesterday},
      {"paidDeltaPercent", delta},
      {"todayAppointments", count_of(db, kAppointmentsOn, station, branch, today, today + core::kDayMs)},
      {"tomorrowAppointments",
       count_of(db, kAppointmentsOn, station, branch, today + core::kDayMs, today + 2 * core::kDayMs)}};

  json branches = json::array();
  {
    auto query = db.prepare("SELECT id, name FROM branches WHERE station_id = ?1 ORDER BY is_main DESC, name");
    query.bind(1, station);
    while (query.step()) branches.push_back({{"id", query.text(0)}, {"name", query.text(1)}});
  }
  bool external = false;
  {
    // externalCrmActive stays false when the station has no row or no external provider.
    auto query = db.prepare("SELECT external_provider IS NOT NULL FROM stations WHERE id = ?1");
    query.bind(1, station);
    if (query.step()) external = query.integer(0) != 0;
    query.run();
  }

  json out = {{"service", {{"name", scope.station_name}}},
              {"externalCrmActive", external},
              {"branches", branches},
              {"kpis", kpis},
              {"orders", orders},
              {"funnel", funnel(db, station, branch, now)},
              {"revenue", {{"daily", daily}}},
              {"load", post_load(db, station, branch, now)},
              {"appointments", next_appointments(db, station, branch, now)},
              {"tasks", tasks(db, station, branch, now)},
              {"supplierPrices", {{"items", supplier_prices(db, station)}}}};
  tx.commit();
  return http::json_reply(200, out);
}

}  // namespace

void register_dashboard_routes(http::Router& router, ApiContext& ctx) {
  // A GET route behind the dashboard capability, taking no request body.
  router.get("/partner/native-crm/dashboard", station_route(ctx, http::Capability::Dashboard, Body::None, dashboard));
}

}  // namespace crmapi::api
