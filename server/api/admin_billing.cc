// The marketplace's commission on stations' work and the payments stations make against it.
#include "api/admin_billing.h"

#include <algorithm>
#include <cmath>

#include "api/admin_routes.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

using nlohmann::json;

// A missing row at id 1 gives a rate of 0, so without a global setting no commission is charged.
RateBp global_commission(store::Connection& db) {
  auto query = db.prepare("SELECT rate_bp FROM commission_global WHERE id = 1");
  return query.step() ? query.integer(0) : 0;
}

std::optional<RateBp> station_commission(store::Connection& db, const std::string& station_id) {
  auto query = db.prepare("SELECT rate_bp FROM station_commission WHERE station_id = ?1");
  query.bind(1, station_id);
  if (!query.step()) return std::nullopt;
  return query.integer(0);
}

// value_or receives its argument already evaluated, so the global rate is read even when the
// station has its own. A station rate of 0 still wins, since only a missing row falls back.
RateBp commission_in_force(store::Connection& db, const std::string& station_id) {
  return station_commission(db, station_id).value_or(global_commission(db));
}

// Adding 5,000 before dividing by 10,000 rounds to the nearest rouble, half up for non-negative
// amounts. For example, 1,999 roubles at 1234 gives 2,466,766 + 5,000 = 2,471,766, which divides
// down to 247.
std::int64_t commission_fee(std::int64_t base_rub, RateBp rate) { return (base_rub * rate + 5'000) / 10'000; }

// Whole per cents are sent as integers and the rest as doubles: 1000 becomes 10, and 1234 becomes
// 12.34.
json rate_json(RateBp rate) {
  if (rate % 100 == 0) return rate / 100;
  return static_cast<double>(rate) / 100.0;
}

std::optional<RateBp> rate_from_percent(const json& value) {
  if (!value.is_number()) return std::nullopt;
  double percent = value.get<double>();
  if (!std::isfinite(percent) || percent < 0 || percent > 100) return std::nullopt;
  // The per cent is scaled to hundredths and accepted only within a millionth of a whole number.
  // Float noise is tolerated this way, while a third decimal is refused.
  double hundredths = percent * 100;
  double whole = std::round(hundredths);
  // 12.34 arrives as 1233.9999999999998 hundredths; 5.555 as 555.5.
  if (std::fabs(hundredths - whole) > 1e-6) return std::nullopt;
  return static_cast<RateBp>(whole);
}

// Both sums come from one query with COALESCE, so a station with no accruals or payments yields
// zeros rather than nulls.
PartnerStatement partner_statement(store::Connection& db, const std::string& station_id) {
  PartnerStatement out;
  auto query = db.prepare(
      "SELECT (SELECT COALESCE(SUM(fee_rub), 0) FROM partner_accruals WHERE station_id = ?1), "
      " (SELECT COALESCE(SUM(amount_rub), 0) FROM partner_payments WHERE station_id = ?1)");
  query.bind(1, station_id);
  if (query.step()) {
    out.accrued_rub = query.integer(0);
    out.paid_rub = query.integer(1);
  }
  // An overpayment leaves nothing due instead of a negative debt: accrued 500 and paid 700 give a
  // due of 0.
  out.due_rub = std::max<std::int64_t>(0, out.accrued_rub - out.paid_rub);
  return out;
}

namespace {

// This is the upper bound for amountRub in register_payment.
constexpr std::int64_t kMaxPaymentRub = 1'000'000'000'000;

bool station_exists(store::Connection& db, const std::string& id) {
  return db.prepare("SELECT 1 FROM stations WHERE id = ?1").bind(1, id).has_row();
}

http::Response service_not_found() { return http::error_reply(404, "SERVICE_NOT_FOUND"); }

// The reply always holds the global rate. With a station id it adds the station's own rate (null
// when it inherits) and the rate actually applied.
json commission_json(store::Connection& db, const std::optional<std::string>& station_id) {
  json out = {{"globalRate", rate_json(global_commission(db))}};
  if (station_id) {
    auto own = station_commission(db, *station_id);
    out["serviceId"] = *station_id;
    out["individualRate"] = own ? rate_json(*own) : json(nullptr);
    out["rateInForce"] = rate_json(commission_in_force(db, *station_id));
  }
  return out;
}

http::Response get_commission(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  auto station_id = req.query_param("serviceId");
  // An unknown serviceId is a 404 rather than a reply showing only the global rate.
  if (station_id && !station_exists(db, *station_id)) return service_not_found();
  return http::json_reply(200, commission_json(db, station_id));
}

// Without serviceId the global rate; with it the station's own, where null returns it to the global one.
http::Response put_commission(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  http::FieldReader fields(body);
  auto station_id = fields.text("serviceId", http::Presence::Optional, 80, 1);
  if (!fields.ok()) return *fields.error();
  if (!body.contains("rate")) return http::error_reply(400, "INVALID_RATE", "rate is required");
  const json& given = body["rate"];
  std::optional<RateBp> rate;
  // A null rate is accepted only together with serviceId. Without serviceId, null goes through
  // rate_from_percent, which refuses anything that is not a number, so the global rate can never
  // be cleared.
  if (!given.is_null() || !station_id) {
    rate = rate_from_percent(given);
    if (!rate) return http::error_reply(400, "INVALID_RATE", "a per cent from 0 to 100 with at most two decimals");
  }
  std::int64_t now = core::now_ms();
  // The station check and the write share one immediate-mode transaction. The reply is built
  // before the commit, so it shows the state just written.
  store::Transaction tx(db, store::TxMode::Immediate);
  if (!station_id) {
    db.prepare("UPDATE commission_global SET rate_bp = ?1, updated_at = ?2 WHERE id = 1").bind(1, *rate).bind(2, now).run();
  } else if (!station_exists(db, *station_id)) {
    return service_not_found();
  } else if (!rate) {
    // Deleting the station row makes commission_in_force fall back to the global rate.
    db.prepare("DELETE FROM station_commission WHERE station_id = ?1").bind(1, *station_id).run();
  } else {
    // This upserts on station_id, so each PUT replaces the station's previous own rate and its
    // updated_at.
    db.prepare(
          "INSERT INTO station_commission (station_id, rate_bp, updated_at) VALUES (?1, ?2, ?3) "
          "ON CONFLICT (station_id) DO UPDATE SET rate_bp = excluded.rate_bp, updated_at = excluded.updated_at")
        .bind(1, *station_id).bind(2, *rate).bind(3, now).run();
  }
  json out = commission_json(db, station_id);
  tx.commit();
  return http::json_reply(200, out);
}

json statement_json(store::Connection& db, const std::string& station_id) {
  PartnerStatement statement = partner_statement(db, station_id);
  json payments = json::array();
  auto query = db.prepare(
      "SELECT id, amount_rub, external_ref, note, paid_at FROM partner_payments WHERE station_id = ?1 "
      "ORDER BY paid_at DESC, id");
  query.bind(1, station_id);
  // Payments come newest first, with id breaking ties between equal paid_at values; a NULL note
  // stays null in the reply.
  while (query.step()) {
    payments.push_back({{"id", query.text(0)},
                        {"amountRub", query.integer(1)},
                        {"externalRef", query.text(2)},
                        {"note", query.is_null(3) ? json(nullptr) : json(query.text(3))},
                        {"paidAt", core::iso_moscow(query.integer(4))}});
  }
  return {{"serviceId", station_id},
          {"rate", rate_json(commission_in_force(db, station_id))},
          {"accruedRub", statement.accrued_rub},
          {"paidRub", statement.paid_rub},
          {"dueRub", statement.due_rub},
          {"payments", payments}};
}

http::Response statement(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  // The serviceId path parameter is read with at(), relying on the route pattern to supply it.
  const std::string& station_id = req.params.at("serviceId");
  if (!station_exists(db, station_id)) return service_not_found();
  return http::json_reply(200, statement_json(db, station_id));
}

// A payment received from a station, once per bank reference.
http::Response register_payment(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  http::FieldReader fields(body);
  auto station_id = fields.text("serviceId", http::Presence::Required, 80, 1);
  auto reference = fields.text("externalRef", http::Presence::Required, 120, 3);
  auto note = fields.text("note", http::Presence::Optional, 1000);
  if (!fields.ok()) return *fields.error();
  // amountRub gets its own reader, so any problem with it is reported as INVALID_AMOUNT rather
  // than as the reader's generic error.
  http::FieldReader amount_field(body);
  auto amount = amount_field.integer("amountRub", http::Presence::Required, 1, kMaxPaymentRub);
  if (!amount_field.ok()) return http::error_reply(400, "INVALID_AMOUNT", "a whole number of roubles above 0");
  std::int64_t now = core::now_ms();
  std::int64_t paid_at = now;
  // An absent or null paidAt means the time of recording; a non-string or unparsable value is
  // refused.
  if (body.contains("paidAt") && !body["paidAt"].is_null()) {
    auto parsed = body["paidAt"].is_string() ? core::parse_iso8601(body["paidAt"].get<std::string>()) : std::nullopt;
    if (!parsed) return http::error_reply(400, "VALIDATION_ERROR", "paidAt");
    paid_at = *parsed;
  }
  std::string id = core::new_uuid();
  // The station check, the duplicate-reference check and the insert all run in one immediate-mode
  // transaction.
  store::Transaction tx(db, store::TxMode::Immediate);
  if (!station_exists(db, *station_id)) return service_not_found();
  // The reference is looked up across every station, not only this one, so each bank reference can
  // be registered once in total.
  if (db.prepare("SELECT 1 FROM partner_payments WHERE external_ref = ?1").bind(1, *reference).has_row()) {
    return http::error_reply(409, "PAYMENT_ALREADY_REGISTERED");
  }
  // An empty note is stored as NULL, and recorded_by keeps the administrator who made the call.
  db.prepare(
        "INSERT INTO partner_payments (id, station_id, amount_rub, external_ref, note, paid_at, recorded_by, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
      .bind(1, id).bind(2, *station_id).bind(3, *amount).bind(4, *reference)
      .bind(5, note && !note->empty() ? note : std::nullopt).bind(6, paid_at).bind(7, admin.id).bind(8, now)
      .run();
  // The statement is rebuilt inside the transaction so the reply already includes the new payment;
  // paymentId is added after the commit.
  json out = statement_json(db, *station_id);
  tx.commit();
  out["paymentId"] = id;
  return http::json_reply(201, out);
}

}  // namespace

// Every route goes through admin_route; only the PUT and POST take a JSON object body.
void register_admin_billing_routes(http::Router& router, ApiContext& ctx) {
  router.get("/admin/billing/commission", admin_route(ctx, Body::None, get_commission));
  router.put("/admin/billing/commission", admin_route(ctx, Body::JsonObject, put_commission));
  router.get("/admin/billing/statement/:serviceId", admin_route(ctx, Body::None, statement));
  router.post("/admin/billing/payments", admin_route(ctx, Body::JsonObject, register_payment));
}

}  // namespace crmapi::api
