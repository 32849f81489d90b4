// Marketplace requests seen from the station: the open ones and those it offered on, its price
// offers (one per station and request), and the repairs it won, which it starts, finishes or cancels.
#include <nlohmann/json.hpp>

#include "api/admin_billing.h"
#include "api/areas.h"
#include "api/external_crm.h"
#include "api/partner_model.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

using nlohmann::json;

// Reads the row in kRequestColumns order, so any query passed in must select exactly those columns
// first. One more query then attaches this station's own offers, never those of other stations.
json request_json(store::Connection& db, const store::Statement& row, const std::string& station_id) {
  // Parsing without exceptions turns malformed car text into a discarded value, which the
  // is_object test below replaces with an empty object.
  json car = json::parse(row.text(6), nullptr, false);
  json out = {{"id", row.text(0)},
              {"title", row.text(1)},
              {"description", row.text(2)},
              {"status", row.text(3)},
              {"city", row.text(4)},
              {"user", {{"name", row.text(5)}}},
              {"car", car.is_object() ? car : json::object()},
              {"createdAt", core::iso_moscow(row.integer(7))}};
  json offers = json::array();
  auto query = db.prepare(
      "SELECT id, status, price_rub, eta_hours, comment, created_at FROM marketplace_offers "
      "WHERE request_id = ?1 AND station_id = ?2");
  query.bind(1, row.text(0)).bind(2, station_id);
  while (query.step()) {
    offers.push_back({{"id", query.text(0)}, {"status", query.text(1)}, {"price", query.integer(2)},
                      {"etaHours", query.integer(3)}, {"comment", query.text(4)},
                      {"createdAt", core::iso_moscow(query.integer(5))}});
  }
  out["offers"] = std::move(offers);
  return out;
}

namespace {

// Shows every OPEN or MATCHING request plus any request this station has offered on, whatever its
// status. Rows come newest first, with id breaking ties, capped at 500, and each row runs its own
// offers query.
http::Response list(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto query = db.prepare(std::string("SELECT ") + std::string(kRequestColumns) +
                          " FROM marketplace_requests r WHERE r.status IN ('OPEN', 'MATCHING') OR EXISTS ("
                          " SELECT 1 FROM marketplace_offers o WHERE o.request_id = r.id AND o.station_id = ?1) "
                          "ORDER BY r.created_at DESC, r.id LIMIT 500");
  query.bind(1, scope.station_id);
  json out = json::array();
  while (query.step()) out.push_back(request_json(db, query, scope.station_id));
  return http::json_reply(200, out);
}

// Creates or revises this station's single offer on a request. The price is rounded to whole
// roubles, e.g. 1500.5 becomes 1501. A missing etaHours becomes 24 and a missing comment an empty
// one, including when revising.
http::Response send_offer(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto price = fields.number("price", http::Presence::Required, 1, 100'000'000);
  auto eta = fields.integer("etaHours", http::Presence::Optional, 1, 24 * 60);
  auto comment = fields.text("comment", http::Presence::Optional, 1000);
  if (!fields.ok()) return *fields.error();
  const std::string& request_id = req.params.at("requestId");
  // The checks and writes below share this transaction; returning early leaves it uncommitted.
  store::Transaction tx(db, store::TxMode::Immediate);
  {
    auto account = db.prepare("SELECT status FROM partner_accounts WHERE station_id = ?1");
    account.bind(1, scope.station_id);
    // Only an ACTIVE partner account may offer; a station with no account row gets the same 403.
    if (!account.step() || account.text(0) != "ACTIVE") return http::error_reply(403, "SERVICE_NOT_ACTIVE");
  }
  {
    auto request = db.prepare("SELECT status FROM marketplace_requests WHERE id = ?1");
    request.bind(1, request_id);
    // An unknown request answers 404, while one that is BOOKED or further along answers 409 with
    // the same code.
    if (!request.step()) return http::error_reply(404, "REQUEST_NOT_AVAILABLE");
    std::string status = request.text(0);
    if (status != "OPEN" && status != "MATCHING") return http::error_reply(409, "REQUEST_NOT_AVAILABLE");
  }
  std::int64_t now = core::now_ms();
  std::int64_t rub = static_cast<std::int64_t>(std::llround(*price));
  auto existing = db.prepare("SELECT id, status FROM marketplace_offers WHERE request_id = ?1 AND station_id = ?2");
  existing.bind(1, request_id).bind(2, scope.station_id);
  int status = 201;
  // A revision keeps the offer id and created_at and answers 200. Once the offer is ACCEPTED or
  // REJECTED it can no longer change. A first offer answers 201.
  if (existing.step()) {
    if (existing.text(1) != "SENT") return http::error_reply(409, "OFFER_CLOSED");
    db.prepare("UPDATE marketplace_offers SET price_rub = ?2, eta_hours = ?3, comment = ?4 WHERE id = ?1")
        .bind(1, existing.text(0)).bind(2, rub).bind(3, eta.value_or(24)).bind(4, comment.value_or("")).run();
    status = 200;
  } else {
    db.prepare(
          "INSERT INTO marketplace_offers (id, request_id, station_id, price_rub, eta_hours, comment, status, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'SENT', ?7)")
        .bind(1, core::new_uuid()).bind(2, request_id).bind(3, scope.station_id).bind(4, rub)
        .bind(5, eta.value_or(24)).bind(6, comment.value_or("")).bind(7, now).run();
  }
  existing.run();
  // The first offer moves OPEN to MATCHING. A request already MATCHING is not written at all, so
  // its updated_at stays.
  db.prepare("UPDATE marketplace_requests SET status = 'MATCHING', updated_at = ?2 WHERE id = ?1 AND status = 'OPEN'")
      .bind(1, request_id).bind(2, now).run();
  // Re-reads the request inside the transaction so the reply shows the new status and the offer
  // just written.
  auto row = db.prepare(std::string("SELECT ") + std::string(kRequestColumns) + " FROM marketplace_requests r WHERE r.id = ?1");
  row.bind(1, request_id);
  row.step();
  json out = request_json(db, row, scope.station_id);
  row.run();
  tx.commit();
  return http::json_reply(status, out);
}

// Allowed repair steps are BOOKED to IN_PROGRESS to DONE, and cancellation from either BOOKED or
// IN_PROGRESS. DONE and CANCELLED lead nowhere, and any other target is refused.
bool allowed_step(const std::string& from, const std::string& to) {
  if (to == "IN_PROGRESS") return from == "BOOKED";
  if (to == "DONE") return from == "IN_PROGRESS";
  if (to == "CANCELLED") return from == "BOOKED" || from == "IN_PROGRESS";
  return false;
}

// Moves a repair the station won along allowed_step. Finishing it also writes a service book entry
// and a commission accrual, all in one transaction.
http::Response change_status(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto status = fields.code("status", http::Presence::Required, {"IN_PROGRESS", "DONE", "CANCELLED"});
  auto mileage = fields.integer("mileage", http::Presence::Optional, 0, 5'000'000);
  auto summary = fields.text("workSummary", http::Presence::Optional, 2000);
  auto reason = fields.text("reason", http::Presence::Optional, 500);
  if (!fields.ok()) return *fields.error();
  const std::string& request_id = req.params.at("requestId");
  store::Transaction tx(db, store::TxMode::Immediate);
  std::string current;
  std::string title;
  std::int64_t price = 0;
  {
    // The join only finds a row when this station holds the ACCEPTED offer, so a missing request
    // and another station's repair both answer 403. The offer's price becomes the accrual base.
    auto query = db.prepare(
        "SELECT r.status, r.title, o.price_rub FROM marketplace_requests r JOIN marketplace_offers o "
        "ON o.request_id = r.id AND o.station_id = ?2 AND o.status = 'ACCEPTED' WHERE r.id = ?1");
    query.bind(1, request_id).bind(2, scope.station_id);
    if (!query.step()) return http::error_reply(403, "NOT_ACCEPTED_STATION");
    current = query.text(0);
    title = query.text(1);
    price = query.integer(2);
  }
  if (!allowed_step(current, *status)) {
    return http::json_reply(409, {{"error", "BAD_STATUS_TRANSITION"}, {"from", current}, {"to", *status}});
  }
  std::int64_t now = core::now_ms();
  // Every step writes cancel_reason, but only CANCELLED supplies text: the given reason, or a
  // default when it is missing or empty.
  db.prepare("UPDATE marketplace_requests SET status = ?2, cancel_reason = ?3, updated_at = ?4 WHERE id = ?1")
      .bind(1, request_id)
      .bind(2, *status)
      .bind(3, *status == "CANCELLED" ? std::optional<std::string>(reason && !reason->empty() ? *reason : "Отменено СТО")
                                      : std::nullopt)
      .bind(4, now)
      .run();
  // The service book summary falls back to the request title when workSummary is missing or empty.
  if (*status == "DONE") {
    db.prepare(
          "INSERT INTO service_book_entries (id, station_id, request_id, mileage, work_summary, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, core::new_uuid()).bind(2, scope.station_id).bind(3, request_id).bind(4, mileage)
        .bind(5, summary && !summary->empty() ? *summary : title).bind(6, now).run();
    // The commission rate in force now and the fee derived from it are stored with the accrual, so
    // the row keeps the rate it was charged at.
    RateBp rate = commission_in_force(db, scope.station_id);
    db.prepare(
          "INSERT INTO partner_accruals (id, station_id, request_id, base_work_rub, rate_bp, fee_rub, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bind(1, core::new_uuid()).bind(2, scope.station_id).bind(3, request_id).bind(4, price).bind(5, rate)
        .bind(6, commission_fee(price, rate)).bind(7, now).run();
  }
  auto row = db.prepare(std::string("SELECT ") + std::string(kRequestColumns) + " FROM marketplace_requests r WHERE r.id = ?1");
  row.bind(1, request_id);
  row.step();
  json out = request_json(db, row, scope.station_id);
  row.run();
  tx.commit();
  return http::json_reply(200, out);
}

}  // namespace

// Books the request to the cheapest SENT offer, the earlier one winning a price tie; e.g. offers
// of 5000 and 4500 roubles go to the 4500 station. It fails with a message when the request is
// missing, is no longer OPEN or MATCHING, or has no SENT offer.
kcrm::Result<std::string> accept_marketplace_offer(store::Connection& db, const std::string& request_id,
                                                   const ExternalCrmSettings& settings) {
  store::Transaction tx(db, store::TxMode::Immediate);
  std::string status;
  {
    auto request = db.prepare("SELECT status FROM marketplace_requests WHERE id = ?1");
    request.bind(1, request_id);
    if (!request.step()) return kcrm::fail("no request " + request_id);
    status = request.text(0);
  }
  if (status != "OPEN" && status != "MATCHING") return kcrm::fail("the request is " + status + ", not open");
  std::string station_id;
  {
    auto offer = db.prepare(
        "SELECT station_id FROM marketplace_offers WHERE request_id = ?1 AND status = 'SENT' "
        "ORDER BY price_rub, created_at LIMIT 1");
    offer.bind(1, request_id);
    if (!offer.step()) return kcrm::fail("the request has no offer to accept");
    station_id = offer.text(0);
  }
  std::int64_t now = core::now_ms();
  // One update accepts the winner and rejects every other SENT offer, stamping all of them with
  // the same decision time.
  db.prepare(
        "UPDATE marketplace_offers SET status = CASE WHEN station_id = ?2 THEN 'ACCEPTED' ELSE 'REJECTED' END, "
        "decided_at = ?3 WHERE request_id = ?1 AND status = 'SENT'")
      .bind(1, request_id).bind(2, station_id).bind(3, now).run();
  db.prepare("UPDATE marketplace_requests SET status = 'BOOKED', updated_at = ?2 WHERE id = ?1")
      .bind(1, request_id).bind(2, now).run();
  // The hand-over is recorded inside the transaction but sent only after commit, so a failure
  // while sending cannot undo the booking.
  auto pending = record_hand_over(db, station_id, request_id);
  tx.commit();
  if (pending) send_hand_over(db, *pending, settings);
  return station_id;
}

// All three routes require the Marketplace capability; the two writes take a JSON object body.
void register_partner_request_routes(http::Router& router, ApiContext& ctx) {
  using http::Capability;
  router.get("/requests", station_route(ctx, Capability::Marketplace, Body::None, list));
  router.post("/requests/:requestId/offers", station_route(ctx, Capability::Marketplace, Body::JsonObject, send_offer));
  router.patch("/requests/:requestId/status",
               station_route(ctx, Capability::Marketplace, Body::JsonObject, change_status));
}

}  // namespace crmapi::api
