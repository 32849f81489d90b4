// Stock counts: the counted quantity becomes the item's on hand, the difference read and written in one
// transaction with its movement; never below what work orders reserve. Item barcodes set on their own.
#include <nlohmann/json.hpp>

#include "api/procurement_ledger.h"
#include "api/stock_model.h"
#include "api/stock_routes.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"
#include "store/operation_tokens.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Highest counted quantity accepted from the request.
constexpr std::int64_t kMaxCounted = 10'000'000;

store::OperationOutcome refusal(int status, const char* code) { return {status, {{"error", code}}}; }

http::Response post_count(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto token = fields.text("token", http::Presence::Required, 100, 1);
  auto item_id = fields.text("itemId", http::Presence::Required, 100, 1);
  auto counted = fields.integer("countedQty", http::Presence::Required, 0, kMaxCounted);
  auto note = fields.text("note", http::Presence::Optional, 300);
  if (!fields.ok()) return *fields.error();
  json data = body;
  data.erase("token");
  // The count runs through run_once under stock.count with COUNT_TOKEN_REUSED as its refusal code;
  // the data passed is the body without the token, and the actor's time is read inside the
  // callback.
  auto outcome = store::run_once(db, scope.station_id, *token, "stock.count", data, "COUNT_TOKEN_REUSED",
                                 [&](store::Connection& db) {
                                   return procurement::count_item(db, {scope.station_id, scope.user.id, core::now_ms()},
                                                                  *item_id, *counted, note.value_or(""));
                                 });
  return http::json_reply(outcome.status, outcome.body);
}

}  // namespace

namespace procurement {

store::OperationOutcome count_item(store::Connection& db, const Actor& actor, const std::string& item_id,
                                   std::int64_t counted, const std::string& note) {
  // On hand and reserved are read once; the checks, the movement and the count record all use
  // these values.
  auto item = stock::find_item(db, actor.station_id, item_id);
  if (!item) return refusal(404, "STOCK_ITEM_NOT_FOUND");
  double counted_qty = static_cast<double>(counted);
  // A count below what work orders reserve is refused, with 1e-9 of slack for fractional
  // quantities: reserved 3 and counted 2 gives BELOW_RESERVED, while counted 3 passes.
  if (counted_qty < item->reserved - 1e-9) return refusal(409, "BELOW_RESERVED");
  // The difference brings on hand to the counted figure: on hand 7 and counted 5 give −2.
  double delta = counted_qty - item->on_hand;
  const std::int64_t now = actor.at;
  std::optional<std::string> movement_id;
  // When the count matches, no movement is written and movement_id stays null, but the count
  // itself is still recorded.
  if (delta != 0) {
    std::string text = "Инвентаризация" + (note.empty() ? std::string() : ": " + note);
    stock::Movement movement{"STOCK_COUNT", delta, 0, text, std::nullopt, actor.user_id};
    // A shortfall goes through apply_outflow, a surplus through apply_movement; if either gives no
    // id, the count ends as BELOW_RESERVED before any count row is written.
    movement_id = delta < 0 ? stock::apply_outflow(db, actor.station_id, item_id, movement, now)
                            : stock::apply_movement(db, actor.station_id, item_id, movement, now);
    if (!movement_id) return refusal(409, "BELOW_RESERVED");
  }
  std::string id = core::new_uuid();
  db.prepare(
        "INSERT INTO stock_counts (id, station_id, item_id, movement_id, previous_qty, counted_qty, delta, note, user_id, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
      .bind(1, id)
      .bind(2, actor.station_id)
      .bind(3, item_id)
      .bind(4, movement_id)
      .bind(5, item->on_hand)
      .bind(6, counted_qty)
      .bind(7, delta)
      .bind(8, note)
      .bind(9, actor.user_id)
      .bind(10, now)
      .run();
  // The reply gives countedQty as the integer received, while delta is the double computed above.
  return {200, {{"ok", true}, {"count", {{"id", id}, {"previousQty", item->on_hand}, {"countedQty", counted}, {"delta", delta}}}}};
}

}  // namespace procurement

// PATCH /stock/items/:id with only `barcode`: sets or clears the item's code, unique within the station.
http::Response patch_item_barcode(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto barcode = fields.text("barcode", http::Presence::Optional, 64);
  if (!fields.ok()) return *fields.error();
  // An empty or absent barcode clears the field; otherwise it must have 4 to 64 characters, the
  // upper limit being set by the field reader.
  std::optional<std::string> code = barcode && !barcode->empty() ? barcode : std::nullopt;
  if (code && code->size() < 4) return http::error_reply(400, "BAD_STOCK_ITEM", "barcode must be 4 to 64 characters");
  // The Immediate transaction is opened before the uniqueness check, so the check and the update
  // belong to one write transaction.
  store::Transaction tx(db, store::TxMode::Immediate);
  const std::string& id = req.params.at("id");
  if (!stock::find_item(db, scope.station_id, id)) return http::error_reply(404, "STOCK_ITEM_NOT_FOUND");
  if (code) {
    // The item's own row is left out, so setting the code it already has passes.
    auto taken = db.prepare("SELECT 1 FROM stock_items WHERE station_id = ?1 AND barcode = ?2 AND id <> ?3");
    taken.bind(1, scope.station_id).bind(2, *code).bind(3, id);
    if (taken.has_row()) return http::error_reply(409, "BARCODE_EXISTS");
  }
  db.prepare("UPDATE stock_items SET barcode = ?3, updated_at = ?4 WHERE id = ?1 AND station_id = ?2")
      .bind(1, id)
      .bind(2, scope.station_id)
      .bind(3, code)
      .bind(4, core::now_ms())
      .run();
  tx.commit();
  return http::json_reply(200, {{"ok", true}, {"barcode", code ? json(*code) : json(nullptr)}});
}

void register_procurement_count_routes(http::Router& router, ApiContext& ctx) {
  // Counts need the Stock capability and a JSON object body.
  router.post("/partner/native-crm/stock/counts", station_route(ctx, http::Capability::Stock, Body::JsonObject, post_count));
}

}  // namespace crmapi::api
