// Quantity operations of the warehouse: receipt, write-off and relocation between cells. Each runs once
// per operation token and writes its movement in the same transaction as the quantity.
#include <nlohmann/json.hpp>

#include "api/stock_model.h"
#include "api/stock_routes.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"
#include "store/operation_tokens.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// The upper bound for receipt and write-off quantities. post_operation's lower bound is 1, so zero
// or negative amounts are refused before any write.
constexpr std::int64_t kMaxQuantity = 100'000;
constexpr std::size_t kMaxNote = 500;

enum class Operation { Receive, WriteOff, Relocate };

// An outcome whose body carries only the error code, which post_operation replies with.
store::OperationOutcome refusal(int status, const char* code) { return {status, {{"error", code}}}; }

// The step result is not checked, because every caller reaches done right after find_item found
// this item on the same connection. The reply therefore shows the figures just written.
store::OperationOutcome done(store::Connection& db, const std::string& station_id, const std::string& item_id) {
  auto query = db.prepare("SELECT " + std::string(stock::kItemColumns) + " FROM stock_items s WHERE s.id = ?1 AND s.station_id = ?2");
  query.bind(1, item_id).bind(2, station_id);
  query.step();
  json item = stock::item_json(query);
  query.run();
  return {200, {{"ok", true}, {"item", item}}};
}

// Adds the quantity to on-hand with reserved unchanged. It then records a batch at the item's
// current purchase price, linked to the movement.
store::OperationOutcome receive(store::Connection& db, const StationCall& call, const std::string& item_id,
                                std::int64_t quantity, const std::optional<std::string>& note) {
  const auto& scope = call.scope;
  auto item = stock::find_item(db, scope.station_id, item_id);
  if (!item) return refusal(404, "STOCK_ITEM_NOT_FOUND");
  std::int64_t now = core::now_ms();
  stock::Movement movement{"RECEIPT", static_cast<double>(quantity), 0, note, std::nullopt, scope.user.id};
  auto movement_id = stock::apply_movement(db, scope.station_id, item_id, movement, now);
  // A positive delta can only be refused if the guarded UPDATE matches no row.
  if (!movement_id) return refusal(409, "BAD_STOCK_ITEM");
  // Every receipt is a batch at the item's purchase price, for the cost of what is on the shelf.
  db.prepare(
        "INSERT INTO stock_batches (id, station_id, item_id, movement_id, received_qty, unit_cost_rub, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .bind(1, core::new_uuid())
      .bind(2, scope.station_id)
      .bind(3, item_id)
      .bind(4, *movement_id)
      .bind(5, static_cast<double>(quantity))
      .bind(6, item->purchase_rub)
      .bind(7, now)
      .run();
  return done(db, scope.station_id, item_id);
}

store::OperationOutcome write_off(store::Connection& db, const StationCall& call, const std::string& item_id,
                                  std::int64_t quantity, const std::optional<std::string>& note) {
  const auto& scope = call.scope;
  auto item = stock::find_item(db, scope.station_id, item_id);
  if (!item) return refusal(404, "STOCK_ITEM_NOT_FOUND");
  // Only the free quantity may go: reserved units belong to work orders.
  if (static_cast<double>(quantity) > item->available()) return refusal(409, "INSUFFICIENT_AVAILABLE_STOCK");
  stock::Movement movement{"WRITE_OFF", -static_cast<double>(quantity), 0, note, std::nullopt, scope.user.id};
  // The check above uses figures read earlier. The guard inside apply_outflow checks again within
  // the statement, and its refusal maps to the same code.
  if (!stock::apply_outflow(db, scope.station_id, item_id, movement, core::now_ms())) {
    return refusal(409, "INSUFFICIENT_AVAILABLE_STOCK");
  }
  return done(db, scope.station_id, item_id);
}

// Changes the item's cell and records a zero-delta RELOCATE movement carrying the old and new
// cell. The move is refused while anything is reserved.
store::OperationOutcome relocate(store::Connection& db, const StationCall& call, const std::string& item_id,
                                 const std::string& location, const std::optional<std::string>& note) {
  const auto& scope = call.scope;
  auto item = stock::find_item(db, scope.station_id, item_id);
  if (!item) return refusal(404, "STOCK_ITEM_NOT_FOUND");
  if (item->location_code == location) return refusal(409, "SAME_LOCATION");
  if (item->reserved > 0) return refusal(409, "ITEM_HAS_RESERVATIONS");
  std::int64_t now = core::now_ms();
  db.prepare("UPDATE stock_items SET location_code = ?3, updated_at = ?4 WHERE id = ?1 AND station_id = ?2")
      .bind(1, item_id)
      .bind(2, scope.station_id)
      .bind(3, location)
      .bind(4, now)
      .run();
  // Example: old "A1", new "B2" and note "shelf" give "A1 → B2: shelf". An empty old cell shows as
  // a dash.
  std::string text = (item->location_code.empty() ? std::string("—") : item->location_code) + " → " + location;
  if (note) text += ": " + *note;
  // Both deltas are zero, so the guard only needs the row to exist. The answer is not checked.
  stock::apply_movement(db, scope.station_id, item_id, {"RELOCATE", 0, 0, text, std::nullopt, scope.user.id}, now);
  return done(db, scope.station_id, item_id);
}

// Validates the body, then runs the chosen operation through store::run_once with the token, a
// scope name for each operation and the body without its token.
http::Response post_operation(const StationCall& call, Operation operation) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto token = fields.text("token", http::Presence::Required, 100, 1);
  auto item_id = fields.text("itemId", http::Presence::Required, 100, 1);
  auto note = fields.text("note", http::Presence::Optional, kMaxNote);
  std::optional<std::int64_t> quantity;
  std::optional<std::string> location;
  if (operation == Operation::Relocate) {
    location = fields.text("locationCode", http::Presence::Required, 40, 2);
  } else {
    quantity = fields.integer("quantity", http::Presence::Required, 1, kMaxQuantity);
  }
  if (!fields.ok()) return *fields.error();
  // An empty note counts as none, so a write-off with note "" is refused below for having no
  // reason.
  if (note && note->empty()) note.reset();
  if (operation == Operation::WriteOff && !note) {
    return http::error_reply(400, "VALIDATION_ERROR", "note: a write-off needs its reason");
  }
  const char* scope_name = operation == Operation::Receive    ? "stock.receive"
                           : operation == Operation::WriteOff ? "stock.write-off"
                                                              : "stock.relocate";
  json data = body;
  data.erase("token");
  store::OperationOutcome outcome =
      store::run_once(db, scope.station_id, *token, scope_name, data, "TOKEN_REUSED", [&](store::Connection& db) {
        // Relocate leaves the switch and reaches the relocate call below, so every operation
        // returns an outcome.
        switch (operation) {
          case Operation::Receive:
            return receive(db, call, *item_id, *quantity, note);
          case Operation::WriteOff:
            return write_off(db, call, *item_id, *quantity, note);
          case Operation::Relocate:
            break;
        }
        return relocate(db, call, *item_id, *location, note);
      });
  return http::json_reply(outcome.status, outcome.body);
}

}  // namespace

// Three POST routes share post_operation, each needing the Stock capability and a JSON object
// body.
void register_stock_operation_routes(http::Router& router, ApiContext& ctx) {
  auto handler_for = [](Operation operation) {
    return [operation](const StationCall& call) { return post_operation(call, operation); };
  };
  router.post("/partner/native-crm/stock/warehouse/receive", station_route(ctx, http::Capability::Stock, Body::JsonObject, handler_for(Operation::Receive)));
  router.post("/partner/native-crm/stock/warehouse/write-off", station_route(ctx, http::Capability::Stock, Body::JsonObject, handler_for(Operation::WriteOff)));
  router.post("/partner/native-crm/stock/warehouse/relocate", station_route(ctx, http::Capability::Stock, Body::JsonObject, handler_for(Operation::Relocate)));
}

}  // namespace crmapi::api
