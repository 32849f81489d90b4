// Piece-rate pay of the station's masters by Moscow month: tariffs, adjustments, fixed statements
// computed from the closed work orders whose visit falls in the month, and payouts recorded by hand.
#include <cmath>
#include <cstdio>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/payroll.h"
#include "api/moscow_dates.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"
#include "store/operation_tokens.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Bound on hand-entered corrections: an adjustment may be at most this many roubles either way.
constexpr std::int64_t kMaxAdjustmentRub = 10'000'000;
// Largest single payout in roubles. A payout must also not exceed what the statement still has
// due.
constexpr std::int64_t kMaxPayoutRub = 100'000'000;
constexpr std::size_t kMaxReasonChars = 200;

// A Moscow month "YYYY-MM": its first midnight and the next month's.
struct Month {
  // The month as given; this is also the period key stored on statements and adjustments.
  std::string text;
  // start_ms is inclusive and end_ms exclusive, both Moscow midnights in milliseconds.
  // fix_statement counts appointments with start_ms <= starts_at < end_ms.
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};

// Accepts exactly seven characters with a dash in the fifth and digits elsewhere, then years 2000
// to 2100 and months 1 to 12. The next month's first day is built by hand, with December rolling
// to January of the following year, so YYYY-12 gives (YYYY+1)-01-01.
std::optional<Month> parse_month(std::string_view text) {
  if (text.size() != 7 || text[4] != '-') return std::nullopt;
  int year = 0;
  int month = 0;
  for (std::size_t i = 0; i < 7; ++i) {
    if (i == 4) continue;
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  // The digit check above means stoi only ever sees four or two digits here.
  year = std::stoi(std::string(text.substr(0, 4)));
  month = std::stoi(std::string(text.substr(5, 2)));
  if (year < 2000 || year > 2100 || month < 1 || month > 12) return std::nullopt;
  char next[11];
  std::snprintf(next, sizeof next, "%04d-%02d-01", month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1);
  auto start = moscow_date_start(std::string(text) + "-01");
  auto end = moscow_date_start(next);
  if (!start || !end) return std::nullopt;
  return Month{std::string(text), *start, *end};
}

// The year-month prefix of today's Moscow date, used when no period is asked for.
std::string current_month() { return moscow_date(core::now_ms()).substr(0, 7); }

// Wraps an error code as a run_once outcome with the body {"error": code}.
store::OperationOutcome refusal(int status, std::string_view code) { return {status, {{"error", code}}}; }

struct Member {
  std::string id;
  bool active = false;
  // Empty when the staff member is not bound to a master resource; rules and statements need it
  // bound.
  std::optional<std::string> master_id;
};

// Looks the member up within the station only, so another station's staff id reads as not found.
std::optional<Member> find_member(store::Connection& db, const std::string& station, const std::string& staff_id) {
  auto query = db.prepare("SELECT id, active, master_resource_id FROM staff_members WHERE id = ?1 AND station_id = ?2");
  query.bind(1, staff_id).bind(2, station);
  if (!query.step()) return std::nullopt;
  Member out{query.text(0), query.integer(1) != 0, query.opt_text(2)};
  query.run();
  return out;
}

// A stored statement is what closes a member's month to further adjustments and statements.
bool statement_exists(store::Connection& db, const std::string& staff_id, const std::string& period) {
  auto query = db.prepare("SELECT 1 FROM payroll_statements WHERE staff_id = ?1 AND period = ?2");
  query.bind(1, staff_id).bind(2, period);
  return query.has_row();
}

// Builds the payroll page for one station and period. Rules are not tied to a period, and each
// statement carries its payouts through one extra query.
json payroll_answer(store::Connection& db, const std::string& station, const std::string& period) {
  json staff = json::array();
  {
    // Lists mechanics and anyone bound to a master resource, inactive members included. The LEFT
    // JOIN also requires the resource to belong to the same station, so a missing or foreign
    // resource leaves master null while masterId stays set.
    auto query = db.prepare(
        "SELECT s.id, u.phone, s.active, s.master_resource_id, r.name FROM staff_members s JOIN users u ON u.id = s.user_id "
        "LEFT JOIN resources r ON r.id = s.master_resource_id AND r.station_id = s.station_id "
        "WHERE s.station_id = ?1 AND (s.role = 'MECHANIC' OR s.master_resource_id IS NOT NULL) ORDER BY s.created_at, s.id");
    query.bind(1, station);
    while (query.step()) {
      staff.push_back({{"id", query.text(0)},
                       {"phone", query.text(1)},
                       {"active", query.integer(2) != 0},
                       {"masterId", query.is_null(3) ? json(nullptr) : json(query.text(3))},
                       {"master", query.is_null(4) ? json(nullptr) : json{{"name", query.text(4)}}}});
    }
  }
  json rules = json::array();
  {
    auto query = db.prepare("SELECT staff_id, percent_bps, per_order_rub FROM payroll_rules WHERE station_id = ?1");
    query.bind(1, station);
    while (query.step()) {
      rules.push_back({{"staffId", query.text(0)}, {"percentBps", query.integer(1)}, {"perOrderRub", query.integer(2)}});
    }
  }
  json statements = json::array();
  {
    auto query = db.prepare(
        "SELECT id, staff_id, accrued_rub, work_rub, order_count, adjustment_rub, percent_bps, per_order_rub, "
        "works_base_rub, created_at FROM payroll_statements WHERE station_id = ?1 AND period = ?2 ORDER BY created_at");
    query.bind(1, station).bind(2, period);
    while (query.step()) {
      json payouts = json::array();
      auto paid = db.prepare(
          "SELECT id, amount_rub, method, created_at FROM payroll_payouts WHERE statement_id = ?1 ORDER BY created_at, id");
      paid.bind(1, query.text(0));
      while (paid.step()) {
        payouts.push_back({{"id", paid.text(0)},
                           {"amountRub", paid.integer(1)},
                           {"method", paid.text(2)},
                           {"createdAt", core::iso_moscow(paid.integer(3))}});
      }
      statements.push_back({{"id", query.text(0)},
                            {"staffId", query.text(1)},
                            {"accruedRub", query.integer(2)},
                            {"workRub", query.integer(3)},
                            {"orderCount", query.integer(4)},
                            {"adjustmentRub", query.integer(5)},
                            {"percentBps", query.integer(6)},
                            {"perOrderRub", query.integer(7)},
                            {"worksBaseRub", query.integer(8)},
                            {"createdAt", core::iso_moscow(query.integer(9))},
                            {"payouts", payouts}});
    }
  }
  json adjustments = json::array();
  {
    auto query = db.prepare(
        "SELECT id, staff_id, amount_rub, reason, created_at FROM payroll_adjustments WHERE station_id = ?1 AND period = ?2 "
        "ORDER BY created_at, id");
    query.bind(1, station).bind(2, period);
    while (query.step()) {
      adjustments.push_back({{"id", query.text(0)},
                             {"staffId", query.text(1)},
                             {"amountRub", query.integer(2)},
                             {"reason", query.text(3)},
                             {"createdAt", core::iso_moscow(query.integer(4))}});
    }
  }
  return {{"period", period}, {"staff", staff}, {"rules", rules}, {"statements", statements}, {"adjustments", adjustments}};
}

// A missing or empty period means the current Moscow month; an unparsable one answers 400.
http::Response get_payroll(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  std::string period = req.query_param("period").value_or("");
  if (period.empty()) period = current_month();
  if (!parse_month(period)) return http::error_reply(400, "INVALID_PERIOD");
  // All four lists are read inside one transaction.
  store::Transaction tx(db, store::TxMode::Deferred);
  json out = payroll_answer(db, scope.station_id, period);
  tx.commit();
  return http::json_reply(200, out);
}

// Sets or replaces a member's tariff. percentBps is hundredths of a percent, so 1500 means 15% of
// works, and perOrderRub is added per order. There is one rule per staff member, upserted on
// staff_id. The member must exist at the station, be active and have a master bound.
http::Response put_rule(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto bps = fields.integer("percentBps", http::Presence::Required, 0, 10000);
  auto per_order = fields.integer("perOrderRub", http::Presence::Required, 0, 100000);
  if (!fields.ok()) return *fields.error();
  store::Transaction tx(db, store::TxMode::Immediate);
  auto member = find_member(db, scope.station_id, req.params.at("staffId"));
  if (!member) return http::error_reply(404, "STAFF_NOT_FOUND");
  if (!member->active) return http::error_reply(409, "STAFF_INACTIVE");
  if (!member->master_id) return http::error_reply(409, "MASTER_NOT_BOUND");
  db.prepare(
        "INSERT INTO payroll_rules (staff_id, station_id, percent_bps, per_order_rub, updated_at) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT (staff_id) DO UPDATE SET percent_bps = excluded.percent_bps, per_order_rub = excluded.per_order_rub, "
        "updated_at = excluded.updated_at")
      .bind(1, member->id).bind(2, scope.station_id).bind(3, *bps).bind(4, *per_order).bind(5, core::now_ms()).run();
  tx.commit();
  return http::json_reply(200, {{"staffId", member->id}, {"percentBps", *bps}, {"perOrderRub", *per_order}});
}

// Records a signed correction for a member's month; zero is refused, and negatives reduce pay.
// Inactive or unbound members may still receive one.
http::Response post_adjustment(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto staff_id = fields.text("staffId", http::Presence::Required, 100, 1);
  auto period = fields.text("period", http::Presence::Required, 7, 7);
  auto amount = fields.integer("amountRub", http::Presence::Required, -kMaxAdjustmentRub, kMaxAdjustmentRub);
  auto reason = fields.text("reason", http::Presence::Optional, kMaxReasonChars);
  auto token = fields.text("token", http::Presence::Required, 100, 8);
  if (!fields.ok()) return *fields.error();
  if (!parse_month(*period)) return http::error_reply(400, "INVALID_PERIOD");
  if (*amount == 0) return http::error_reply(400, "VALIDATION_ERROR", "amountRub must not be 0");
  // The token is stripped from the body before the body goes to run_once as the operation's data,
  // alongside the token and the operation name.
  json data = body;
  data.erase("token");
  auto outcome = store::run_once(db, scope.station_id, *token, "payroll.adjustment", data, "TOKEN_REUSED",
                                 [&](store::Connection& db) -> store::OperationOutcome {
    auto member = find_member(db, scope.station_id, *staff_id);
    if (!member) return refusal(404, "STAFF_NOT_FOUND");
    // Once the month's statement is stored, its adjustment total is already recorded, so a later
    // adjustment would never be counted and is refused.
    if (statement_exists(db, member->id, *period)) return refusal(409, "STATEMENT_ALREADY_FIXED");
    std::string id = core::new_uuid();
    db.prepare(
          "INSERT INTO payroll_adjustments (id, station_id, staff_id, period, amount_rub, reason, created_by, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bind(1, id).bind(2, scope.station_id).bind(3, member->id).bind(4, *period).bind(5, *amount)
        .bind(6, reason.value_or("")).bind(7, scope.user.id).bind(8, core::now_ms()).run();
    return {201, {{"id", id}, {"staffId", member->id}, {"period", *period}, {"amountRub", *amount}, {"reason", reason.value_or("")}}};
  });
  return http::json_reply(outcome.status, outcome.body);
}

}  // namespace

namespace payroll {

// The statement counts the CLOSED orders of the member's master whose appointment starts in the
// Moscow month; each order pays its works times the percentage (rounded to the rouble) plus the
// fixed amount, and the month's adjustments are added on top. Runs inside the caller's write
// transaction; the refusal is an error code.
kcrm::Result<nlohmann::json, std::string> fix_statement(store::Connection& db, const std::string& station,
                                                        const std::string& staff_id, const std::string& period,
                                                        const std::string& user_id, std::int64_t now) {
  using Refusal = kcrm::Failure<std::string>;
  // The month must have begun by now; the current, unfinished month can still be settled.
  auto month = parse_month(period);
  if (!month) return Refusal{"INVALID_PERIOD"};
  if (month->start_ms > now) return Refusal{"PERIOD_IN_FUTURE"};
  // The member checks mirror put_rule, and a missing rule refuses rather than paying zero.
  auto member = find_member(db, station, staff_id);
  if (!member) return Refusal{"STAFF_NOT_FOUND"};
  if (!member->active) return Refusal{"STAFF_INACTIVE"};
  if (!member->master_id) return Refusal{"MASTER_NOT_BOUND"};
  if (statement_exists(db, member->id, month->text)) return Refusal{"STATEMENT_ALREADY_FIXED"};
  std::int64_t bps = 0;
  std::int64_t per_order = 0;
  {
    // The percentage and per-order amount are copied into the statement, so later rule changes
    // leave it as stored.
    auto rule = db.prepare("SELECT percent_bps, per_order_rub FROM payroll_rules WHERE staff_id = ?1");
    rule.bind(1, member->id);
    if (!rule.step()) return Refusal{"PAYROLL_RULE_REQUIRED"};
    bps = rule.integer(0);
    per_order = rule.integer(1);
    rule.run();
  }
  std::string id = core::new_uuid();
  std::int64_t works_base = 0;
  std::int64_t work_pay = 0;
  std::int64_t count = 0;
  // Per-order rows are collected first because the statement row, which carries the totals, is
  // inserted before them.
  std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> counted;
  {
    // Each order's works are the sum of its WORK lines, each rounded to the rouble from quantity
    // times price, and 0 when it has none; other line kinds never count. Orders are matched by the
    // appointment's master and start time, not by when they were closed.
    auto orders = db.prepare(
        "SELECT w.id, COALESCE((SELECT SUM(CAST(ROUND(l.quantity * l.price_rub) AS INTEGER)) FROM work_order_lines l "
        "WHERE l.order_id = w.id AND l.kind = 'WORK'), 0) FROM work_orders w JOIN appointments a ON a.id = w.appointment_id "
        "WHERE w.station_id = ?1 AND w.status = 'CLOSED' AND a.master_id = ?2 AND a.starts_at >= ?3 AND a.starts_at < ?4 "
        "ORDER BY a.starts_at, w.id");
    orders.bind(1, station).bind(2, *member->master_id).bind(3, month->start_ms).bind(4, month->end_ms);
    while (orders.step()) {
      std::int64_t works = orders.integer(1);
      // Pay rounds the percentage share to the nearest rouble, then adds the fixed amount. For
      // example, works of 12,345 at 1500 bps give 1851.75, rounded to 1852, and 200 per order
      // makes 2052. An order with no works still earns the fixed amount.
      std::int64_t pay =
          static_cast<std::int64_t>(std::llround(static_cast<double>(works) * static_cast<double>(bps) / 10000.0)) + per_order;
      counted.emplace_back(orders.text(0), works, pay);
      works_base += works;
      work_pay += pay;
      ++count;
    }
  }
  std::int64_t adjustments = 0;
  {
    // Adjustments are summed, not listed, and may be negative, so accrued_rub can end up below
    // zero.
    auto sum = db.prepare("SELECT COALESCE(SUM(amount_rub), 0) FROM payroll_adjustments WHERE staff_id = ?1 AND period = ?2");
    sum.bind(1, member->id).bind(2, month->text);
    sum.step();
    adjustments = sum.integer(0);
    sum.run();
  }
  db.prepare(
        "INSERT INTO payroll_statements (id, station_id, staff_id, master_id, period, percent_bps, per_order_rub, "
        "works_base_rub, work_rub, order_count, adjustment_rub, accrued_rub, created_by, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)")
      .bind(1, id).bind(2, station).bind(3, member->id).bind(4, *member->master_id).bind(5, month->text)
      .bind(6, bps).bind(7, per_order).bind(8, works_base).bind(9, work_pay).bind(10, count).bind(11, adjustments)
      .bind(12, work_pay + adjustments).bind(13, user_id).bind(14, now).run();
  // Each counted order is stored with its works and pay, so the statement's totals can be traced
  // order by order.
  for (const auto& [order_id, works, pay] : counted) {
    db.prepare("INSERT INTO payroll_statement_orders (statement_id, order_id, works_rub, pay_rub) VALUES (?1, ?2, ?3, ?4)")
        .bind(1, id).bind(2, order_id).bind(3, works).bind(4, pay).run();
  }
  // Returns the summary only; the caller commits or discards the transaction.
  return nlohmann::json{{"id", id},
                        {"staffId", member->id},
                        {"period", month->text},
                        {"accruedRub", work_pay + adjustments},
                        {"workRub", work_pay},
                        {"orderCount", count},
                        {"adjustmentRub", adjustments}};
}

}  // namespace payroll

namespace {

// Computes and stores one statement in an immediate transaction; a refusal returns without
// committing. INVALID_PERIOD maps to 400, STAFF_NOT_FOUND to 404, and every other code, such as
// PERIOD_IN_FUTURE or PAYROLL_RULE_REQUIRED, to 409.
http::Response post_statement(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto staff_id = fields.text("staffId", http::Presence::Required, 100, 1);
  auto period = fields.text("period", http::Presence::Required, 7, 7);
  if (!fields.ok()) return *fields.error();
  store::Transaction tx(db, store::TxMode::Immediate);
  auto fixed = payroll::fix_statement(db, scope.station_id, *staff_id, *period, scope.user.id, core::now_ms());
  if (!fixed) {
    const std::string& code = fixed.error();
    int status = code == "INVALID_PERIOD" ? 400 : code == "STAFF_NOT_FOUND" ? 404 : 409;
    return http::error_reply(status, code);
  }
  tx.commit();
  return http::json_reply(201, *fixed);
}

// Records money paid against a statement; the operation name carries the statement id.
http::Response post_payout(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto amount = fields.integer("amountRub", http::Presence::Required, 1, kMaxPayoutRub);
  auto method = fields.code("method", http::Presence::Required, {"BANK", "CASH", "OTHER"});
  auto token = fields.text("token", http::Presence::Required, 100, 8);
  if (!fields.ok()) return *fields.error();
  const std::string statement_id = req.params.at("id");
  json data = body;
  data.erase("token");
  auto outcome = store::run_once(db, scope.station_id, *token, "payroll.payout:" + statement_id, data, "TOKEN_REUSED",
                                 [&](store::Connection& db) -> store::OperationOutcome {
    // Due is accrued pay minus every payout so far. For example, 30,000 accrued and 20,000 paid
    // leaves 10,000: a 12,000 payout is refused, while a 10,000 one succeeds with dueRub 0. A
    // statement of another station reads as not found.
    auto statement = db.prepare(
        "SELECT accrued_rub - COALESCE((SELECT SUM(amount_rub) FROM payroll_payouts p WHERE p.statement_id = s.id), 0) "
        "FROM payroll_statements s WHERE s.id = ?1 AND s.station_id = ?2");
    statement.bind(1, statement_id).bind(2, scope.station_id);
    if (!statement.step()) return refusal(404, "STATEMENT_NOT_FOUND");
    std::int64_t due = statement.integer(0);
    statement.run();
    // When accrued pay is below zero, the due is negative and every payout is refused.
    if (*amount > due) return refusal(409, "PAYOUT_EXCEEDS_DUE");
    std::string id = core::new_uuid();
    std::int64_t now = core::now_ms();
    db.prepare(
          "INSERT INTO payroll_payouts (id, station_id, statement_id, amount_rub, method, created_by, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bind(1, id).bind(2, scope.station_id).bind(3, statement_id).bind(4, *amount).bind(5, *method)
        .bind(6, scope.user.id).bind(7, now).run();
    return {201, {{"id", id}, {"amountRub", *amount}, {"method", *method}, {"createdAt", core::iso_moscow(now)},
                  {"dueRub", due - *amount}}};
  });
  return http::json_reply(outcome.status, outcome.body);
}

}  // namespace

// Every payroll route requires the Finance capability.
void register_payroll_routes(http::Router& router, ApiContext& ctx) {
  const std::string base = "/partner/native-crm/payroll";
  router.get(base, station_route(ctx, http::Capability::Finance, Body::None, get_payroll));
  router.put(base + "/rules/:staffId", station_route(ctx, http::Capability::Finance, Body::JsonObject, put_rule));
  router.post(base + "/adjustments", station_route(ctx, http::Capability::Finance, Body::JsonObject, post_adjustment));
  router.post(base + "/statements", station_route(ctx, http::Capability::Finance, Body::JsonObject, post_statement));
  router.post(base + "/statements/:id/payouts", station_route(ctx, http::Capability::Finance, Body::JsonObject, post_payout));
}

}  // namespace crmapi::api
