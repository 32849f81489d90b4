// Reservations of stock items into work orders: the order gains a part line tied to the item and the
// item's reserved quantity grows, both in one transaction with the movement.
#include <nlohmann/json.hpp>

#include "api/orders_model.h"
#include "api/stock_model.h"
#include "api/stock_routes.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"
#include "store/operation_tokens.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Reserves a quantity of a stock item into an editable work order. After checking the order, the
// item, the branches and the available stock, it applies a RESERVE movement, appends a PART line
// to the order, records the reservation and touches the order's updated_at. post_reservation runs
// this through store::run_once when a token is given, and otherwise in its own Immediate
// transaction that is committed only on a 2xx outcome. list_reservations returns the reservations
// of one order.
constexpr std::int64_t kMaxQuantity = 100'000;

// Builds the {"error": code} refusal shape used by reserve.
store::OperationOutcome refusal(int status, std::string_view code) { return {status, {{"error", code}}}; }

// Returns the branch of the appointment behind the work order. It is nullopt when no row joins, or
// when opt_text yields nothing for the column.
std::optional<std::string> order_branch(store::Connection& db, const std::string& order_id) {
  auto query = db.prepare(
      "SELECT a.branch_id FROM work_orders w JOIN appointments a ON a.id = w.appointment_id WHERE w.id = ?1");
  query.bind(1, order_id);
  std::optional<std::string> branch = query.step() ? query.opt_text(0) : std::nullopt;
  query.run();
  return branch;
}

store::OperationOutcome reserve(store::Connection& db, const http::StationScope& scope, const std::string& order_id,
                                const std::string& item_id, std::int64_t quantity) {
  // The refusal from editable_order carries a serialized body. A body that does not parse into an
  // object is replaced by ORDER_NOT_FOUND, but the original status is kept.
  auto order = orders::editable_order(db, scope.station_id, order_id);
  if (!order) {
    json body = json::parse(order.error().body, nullptr, false);
    return {order.error().status, body.is_object() ? body : json{{"error", "ORDER_NOT_FOUND"}}};
  }
  auto item = stock::find_item(db, scope.station_id, item_id);
  if (!item) return refusal(404, "STOCK_ITEM_NOT_FOUND");
  if (!item->active) return refusal(409, "STOCK_ITEM_INACTIVE");
  std::optional<std::string> branch = order_branch(db, order->id);
  // Refused only when both the item and the order have a branch and the two differ; an item
  // without a branch can go into any order.
  if (item->branch_id && branch && *item->branch_id != *branch) return refusal(409, "CROSS_BRANCH_STOCK_RESERVATION");
  // Checked before any write. For example, with available() at 3, a request for 4 is refused; a
  // failed apply_movement below gives the same code.
  if (static_cast<double>(quantity) > item->available()) return refusal(409, "INSUFFICIENT_STOCK");

  std::int64_t now = core::now_ms();
  std::string note = "Заказ-наряд № " + std::to_string(order->number);
  if (!stock::apply_movement(db, scope.station_id, item->id,
                             {"RESERVE", 0, static_cast<double>(quantity), note, order->id, scope.user.id}, now)) {
    return refusal(409, "INSUFFICIENT_STOCK");
  }
  std::string line_id = core::new_uuid();
  // The new line goes one past the highest sort_order, or 0 for an order without lines, because
  // COALESCE turns the empty MAX into -1.
  std::int64_t sort = 0;
  {
    auto query = db.prepare("SELECT COALESCE(MAX(sort_order), -1) + 1 FROM work_order_lines WHERE order_id = ?1");
    query.bind(1, order->id);
    query.step();
    sort = query.integer(0);
    query.run();
  }
  // The line copies the item's title and its sale and purchase prices as they are now; later price
  // changes on the item do not reach it.
  db.prepare(
        "INSERT INTO work_order_lines (id, station_id, order_id, kind, title, quantity, price_rub, cost_rub, "
        "stock_item_id, sort_order, created_at) VALUES (?1, ?2, ?3, 'PART', ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
      .bind(1, line_id)
      .bind(2, scope.station_id)
      .bind(3, order->id)
      .bind(4, item->title)
      .bind(5, static_cast<double>(quantity))
      .bind(6, item->sale_rub)
      .bind(7, item->purchase_rub)
      .bind(8, item->id)
      .bind(9, sort)
      .bind(10, now)
      .run();
  std::string id = core::new_uuid();
  db.prepare(
        "INSERT INTO stock_reservations (id, station_id, order_id, item_id, line_id, quantity, status, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'RESERVED', ?7)")
      .bind(1, id)
      .bind(2, scope.station_id)
      .bind(3, order->id)
      .bind(4, item->id)
      .bind(5, line_id)
      .bind(6, static_cast<double>(quantity))
      .bind(7, now)
      .run();
  db.prepare("UPDATE work_orders SET updated_at = ?2 WHERE id = ?1").bind(1, order->id).bind(2, now).run();
  // The reservation list is read after the inserts, so it already includes the new reservation.
  return {201,
          {{"ok", true},
           {"reservation", {{"id", id}, {"lineId", line_id}, {"itemId", item->id}, {"quantity", quantity}, {"status", "RESERVED"}}},
           {"reservations", stock::order_reservations(db, scope.station_id, order->id)}}};
}

http::Response post_reservation(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto item_id = fields.text("itemId", http::Presence::Required, 100, 1);
  auto quantity = fields.integer("quantity", http::Presence::Required, 1, kMaxQuantity);
  auto token = fields.text("token", http::Presence::Optional, 100, 1);
  if (!fields.ok()) return *fields.error();
  const std::string order_id = req.params.at("id");
  auto write = [&](store::Connection& db) { return reserve(db, scope, order_id, *item_id, *quantity); };
  store::OperationOutcome outcome;
  // With a token, run_once is called with the scope "stock.reserve:<order id>" and the body
  // without its token. Without a token, a non-2xx outcome leaves the transaction uncommitted.
  if (token) {
    json data = body;
    data.erase("token");
    outcome = store::run_once(db, scope.station_id, *token, "stock.reserve:" + order_id, data, "TOKEN_REUSED", write);
  } else {
    store::Transaction tx(db, store::TxMode::Immediate);
    outcome = write(db);
    if (outcome.status >= 200 && outcome.status < 300) tx.commit();
  }
  return http::json_reply(outcome.status, outcome.body);
}

http::Response list_reservations(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  store::Transaction tx(db, store::TxMode::Deferred);
  // An unknown order is answered with orders::not_found() before any reservation is read.
  if (!orders::find_order(db, scope.station_id, req.params.at("id"))) return orders::not_found();
  json list = stock::order_reservations(db, scope.station_id, req.params.at("id"));
  tx.commit();
  return http::json_reply(200, {{"reservations", list}});
}

}  // namespace

void register_stock_reservation_routes(http::Router& router, ApiContext& ctx) {
  router.get("/partner/native-crm/orders/:id/stock/reservations", station_route(ctx, http::Capability::Stock, Body::None, list_reservations));
  router.post("/partner/native-crm/orders/:id/stock/reservations", station_route(ctx, http::Capability::Stock, Body::JsonObject, post_reservation));
}

}  // namespace crmapi::api
