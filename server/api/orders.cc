// Work orders: the register with its overview, opening an order from an appointment, reading one order,
// intake data and status changes.
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "api/orders_model.h"
#include "api/orders_routes.h"
#include "api/records.h"
#include "api/stock_model.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Validation bounds for patch: mileage in km, discount in whole roubles, and the maximum length of
// each intake text field.
constexpr std::int64_t kMaxMileageKm = 5'000'000;
constexpr std::int64_t kMaxDiscountRub = 100'000'000;
constexpr std::size_t kMaxIntakeText = 4000;

// All of the register's reads run inside one deferred transaction.
http::Response list(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  store::Transaction tx(db, store::TxMode::Deferred);
  http::Response out;
  out.body = orders::register_json(db, scope.station_id);
  tx.commit();
  return out;
}

// Orders that wait for parts (the stock rule reads each part line's item). Orders awaiting a client's
// approval: active orders with an extra work still PENDING.
http::Response overview(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  store::Transaction tx(db, store::TxMode::Deferred);
  json waiting = stock::orders_waiting_for_parts(db, scope.station_id);
  json approvals = json::array();
  {
    // Newest orders come first, and the number breaks ties between orders created at the same
    // time. Only order ids are collected.
    auto query = db.prepare(
        "SELECT w.id FROM work_orders w WHERE w.station_id = ?1 AND w.status NOT IN ('CLOSED', 'CANCELLED') AND "
        "EXISTS (SELECT 1 FROM additional_works x WHERE x.order_id = w.id AND x.status = 'PENDING') "
        "ORDER BY w.created_at DESC, w.number DESC");
    query.bind(1, scope.station_id);
    while (query.step()) approvals.push_back(query.text(0));
  }
  tx.commit();
  return http::json_reply(200, {{"waitingParts", waiting}, {"approvals", approvals}});
}

http::Response get_one(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  store::Transaction tx(db, store::TxMode::Deferred);
  // The lookup is scoped by station, so an id that belongs to another station answers 404 just
  // like an unknown one.
  auto order = orders::load_order(db, scope.station_id, req.params.at("id"));
  if (!order) return orders::not_found();
  tx.commit();
  return http::json_reply(200, *order);
}

http::Response create(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto appointment_id = fields.text("appointmentId", http::Presence::Required, 100, 1);
  if (!fields.ok()) return *fields.error();

  store::Transaction tx(db, store::TxMode::Immediate);  // the number and the one-order rule under the write lock
  std::optional<std::string> request_id;
  std::optional<std::string> vehicle_id;
  {
    auto query = db.prepare("SELECT request_id, vehicle_id FROM appointments WHERE id = ?1 AND station_id = ?2");
    query.bind(1, *appointment_id).bind(2, scope.station_id);
    // An appointment of another station is answered exactly like a missing one.
    if (!query.step()) return http::error_reply(404, "APPOINTMENT_NOT_FOUND");
    request_id = query.opt_text(0);
    vehicle_id = query.opt_text(1);
    query.run();
  }
  {
    // This allows at most one order per appointment. The station filter is not needed here because
    // the appointment was already checked against the station, and the 409 reply carries the
    // existing order's id.
    auto query = db.prepare("SELECT id FROM work_orders WHERE appointment_id = ?1");
    query.bind(1, *appointment_id);
    if (query.step()) {
      json refusal = {{"error", "ORDER_ALREADY_EXISTS"}, {"orderId", query.text(0)}};
      query.run();
      return http::json_reply(409, refusal);
    }
  }
  std::optional<std::int64_t> mileage;
  // The order starts with the vehicle's recorded mileage. It stays null when there is no vehicle,
  // when the vehicle belongs to another station, or when no mileage is recorded.
  if (vehicle_id) {
    auto query = db.prepare("SELECT mileage_km FROM vehicles WHERE id = ?1 AND station_id = ?2");
    query.bind(1, *vehicle_id).bind(2, scope.station_id);
    if (query.step()) mileage = query.opt_integer(0);
    query.run();
  }
  std::int64_t number = 0;
  {
    auto query = db.prepare("SELECT next_order_number FROM stations WHERE id = ?1");
    query.bind(1, scope.station_id);
    query.step();
    number = query.integer(0);
    query.run();
  }
  // A number already taken (an order written by other means) is skipped, never reused.
  {
    auto query = db.prepare("SELECT COALESCE(MAX(number), 0) FROM work_orders WHERE station_id = ?1");
    query.bind(1, scope.station_id);
    query.step();
    // Takes the larger of the stored counter and one past the highest existing number. Example:
    // counter 7 and highest order 9 give number 10.
    number = std::max(number, query.integer(0) + 1);
    query.run();
  }
  // The counter is stored one past the number just used, so in the example it becomes 11 and the
  // next create starts there.
  db.prepare("UPDATE stations SET next_order_number = ?2 WHERE id = ?1").bind(1, scope.station_id).bind(2, number + 1).run();

  std::string id = core::new_uuid();
  std::int64_t now = core::now_ms();
  // request_status is IN_PROGRESS only when the appointment carries a request, and created_at and
  // updated_at share ?8. Both number steps and this insert run under the write lock taken above.
  db.prepare(
        "INSERT INTO work_orders (id, station_id, number, appointment_id, status, mileage_km, request_id, "
        "request_status, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'OPEN', ?5, ?6, ?7, ?8, ?8)")
      .bind(1, id)
      .bind(2, scope.station_id)
      .bind(3, number)
      .bind(4, *appointment_id)
      .bind(5, mileage)
      .bind(6, request_id)
      .bind(7, request_id ? std::optional<std::string>("IN_PROGRESS") : std::nullopt)
      .bind(8, now)
      .run();
  // A history row with no `from` status marks the creation of the order.
  orders::record_status(db, scope.station_id, id, std::nullopt, "OPEN", scope.user.id, now);
  // The order is reloaded inside the same transaction, so the 201 reply shows exactly the row just
  // written.
  json order = *orders::load_order(db, scope.station_id, id);
  tx.commit();
  return http::json_reply(201, order);
}

// A nullable field: absent leaves it alone, null clears it.
enum class Nullable { Absent, Null, Value };
// Tells an explicit null apart from a missing key, which is what lets a patch clear mileage or
// fuel while leaving untouched the fields it omits.
Nullable presence_of(const json& body, const char* key) {
  auto found = body.find(key);
  if (found == body.end()) return Nullable::Absent;
  return found->is_null() ? Nullable::Null : Nullable::Value;
}

// Closing offers the linked client an entry in the personal service book when the order serves no
// marketplace request and the customer has a marketplace account.
void offer_service_book(store::Connection& db, const std::string& station_id, const orders::OrderHead& order) {
  // Nothing is offered for orders tied to a request or without a customer. Customers without a
  // marketplace_user_id are skipped just below.
  if (order.request_id || !order.customer_id) return;
  auto query = db.prepare("SELECT marketplace_user_id FROM customers WHERE id = ?1 AND station_id = ?2");
  query.bind(1, *order.customer_id).bind(2, station_id);
  bool linked = query.step() && !query.is_null(0);
  query.run();
  if (!linked) return;
  // Setting the status to PENDING also clears any earlier resolution time.
  db.prepare("UPDATE work_orders SET book_proposal_status = 'PENDING', book_proposal_resolved_at = NULL WHERE id = ?1")
      .bind(1, order.id)
      .run();
}

http::Response patch(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  Nullable mileage_given = presence_of(body, "mileageKm");
  Nullable fuel_given = presence_of(body, "fuelLevel");
  auto mileage = fields.integer("mileageKm", http::Presence::Optional, 0, kMaxMileageKm);
  auto fuel = fields.code("fuelLevel", http::Presence::Optional, {"EMPTY", "QUARTER", "HALF", "THREE_QUARTERS", "FULL"});
  auto notes = fields.text("intakeNotes", http::Presence::Optional, kMaxIntakeText);
  auto diagnosis = fields.text("diagnosis", http::Presence::Optional, kMaxIntakeText);
  auto recommendations = fields.text("recommendations", http::Presence::Optional, kMaxIntakeText);
  auto discount = fields.integer("discountRub", http::Presence::Optional, 0, kMaxDiscountRub);
  auto status = fields.code("status", http::Presence::Optional, {"OPEN", "IN_PROGRESS", "READY", "CLOSED", "CANCELLED"});
  if (!fields.ok()) return *fields.error();
  // The mere presence of discountRub, even with the current value or null, requires the Discounts
  // capability.
  if (body.contains("discountRub") && !http::scope_allows(scope, http::Capability::Discounts)) return role_forbidden();

  store::Transaction tx(db, store::TxMode::Immediate);
  auto order = orders::editable_order(db, scope.station_id, req.params.at("id"));
  if (!order) return order.error();

  std::int64_t now = core::now_ms();
  // Only raising the discount is checked against the lines: the intake form sends the discount it
  // shows with every save, and lines removed since must not block saving the mileage.
  if (discount && *discount > order->discount_rub) {
    // Example: works 3000 and parts 2000 make 5000. Raising the discount from 0 to 6000 is
    // refused, while lowering it is never checked.
    orders::Sums sums = orders::order_sums(db, scope.station_id, *order);
    if (*discount > sums.works_rub + sums.parts_rub) return http::error_reply(400, "DISCOUNT_EXCEEDS_TOTAL");
  }
  if (mileage_given != Nullable::Absent) {
    // When the body sends null, `mileage` is empty and binds as NULL, clearing the column.
    db.prepare("UPDATE work_orders SET mileage_km = ?2 WHERE id = ?1").bind(1, order->id).bind(2, mileage).run();
  }
  if (fuel_given != Nullable::Absent) {
    db.prepare("UPDATE work_orders SET fuel_level = ?2 WHERE id = ?1").bind(1, order->id).bind(2, fuel).run();
  }
  // A key sent as null leaves `notes` empty, so the column is set to an empty string, not NULL.
  if (notes || body.contains("intakeNotes")) {
    db.prepare("UPDATE work_orders SET complaint = ?2 WHERE id = ?1").bind(1, order->id).bind(2, notes.value_or("")).run();
  }
  if (diagnosis || body.contains("diagnosis")) {
    db.prepare("UPDATE work_orders SET diagnosis = ?2 WHERE id = ?1").bind(1, order->id).bind(2, diagnosis.value_or("")).run();
  }
  if (recommendations || body.contains("recommendations")) {
    db.prepare("UPDATE work_orders SET recommendations = ?2 WHERE id = ?1")
        .bind(1, order->id)
        .bind(2, recommendations.value_or(""))
        .run();
  }
  if (discount) {
    db.prepare("UPDATE work_orders SET discount_rub = ?2 WHERE id = ?1").bind(1, order->id).bind(2, *discount).run();
  }
  // Sending the current status is a no-op and writes no history row.
  if (status && *status != order->status) {
    if (!orders::transition_allowed(order->status, *status)) {
      return http::error_reply(409, "INVALID_STATUS_TRANSITION", order->status + " cannot become " + *status);
    }
    if (*status == "CLOSED") {
      // Closing is refused while any extra work awaits the client. Only after that check does it
      // offer the service book and consume the order's stock reservations.
      auto pending = db.prepare("SELECT 1 FROM additional_works WHERE order_id = ?1 AND status = 'PENDING' LIMIT 1");
      pending.bind(1, order->id);
      bool any = pending.has_row();
      if (any) return http::error_reply(409, "ADDITIONAL_WORKS_PENDING");
      offer_service_book(db, scope.station_id, *order);
      stock::consume_order_reservations(db, scope.station_id, order->id, scope.user.id);
    }
    // Cancelling returns the order's reserved stock through release_order_reservations.
    if (*status == "CANCELLED") stock::release_order_reservations(db, scope.station_id, order->id, scope.user.id);
    // closed_at is set for CLOSED or CANCELLED and NULL otherwise. Because final statuses never
    // transition, a row never goes from closed back to open here.
    db.prepare("UPDATE work_orders SET status = ?2, closed_at = ?3 WHERE id = ?1")
        .bind(1, order->id)
        .bind(2, *status)
        .bind(3, orders::is_final_status(*status) ? std::optional<std::int64_t>(now) : std::nullopt)
        .run();
    orders::record_status(db, scope.station_id, order->id, order->status, *status, scope.user.id, now);
  }
  // updated_at is bumped on every successful patch, even one that changes no field.
  db.prepare("UPDATE work_orders SET updated_at = ?2 WHERE id = ?1").bind(1, order->id).bind(2, now).run();
  json out = *orders::load_order(db, scope.station_id, order->id);
  tx.commit();
  return http::json_reply(200, out);
}

}  // namespace

void register_order_routes(http::Router& router, ApiContext& ctx) {
  // Every order route requires the Orders capability. List and create share one path and differ
  // only by method.
  router.get("/partner/native-crm/orders", station_route(ctx, http::Capability::Orders, Body::None, list));
  router.post("/partner/native-crm/orders", station_route(ctx, http::Capability::Orders, Body::JsonObject, create));
  router.get("/partner/native-crm/orders/overview", station_route(ctx, http::Capability::Orders, Body::None, overview));
  router.get("/partner/native-crm/orders/:id", station_route(ctx, http::Capability::Orders, Body::None, get_one));
  router.patch("/partner/native-crm/orders/:id", station_route(ctx, http::Capability::Orders, Body::JsonObject, patch));
  register_order_line_routes(router, ctx);
  register_order_payment_routes(router, ctx);
  register_order_photo_routes(router, ctx);
  register_order_act_routes(router, ctx);
}

}  // namespace crmapi::api
