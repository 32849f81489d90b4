// Returns to the supplier from a batch: the batch and the shelf fall by the returned units (never below
// what work orders reserve), and a return document records what the supplier owes for them.
#include <cmath>
#include <cstdio>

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

// Largest quantity a single return may carry.
constexpr std::int64_t kMaxQuantity = 100'000;

store::OperationOutcome refusal(int status, const char* code) { return {status, {{"error", code}}}; }

// The batch fields a return needs; remaining is received minus returned minus consumed, worked out
// by the query.
struct BatchHead {
  std::string item_id;
  std::optional<std::string> supplier_id;
  std::optional<std::string> line_id;
  double remaining = 0;
  std::int64_t unit_cost_rub = 0;
};

// Gives nullopt when the batch does not exist in this station.
std::optional<BatchHead> find_batch(store::Connection& db, const std::string& station_id, const std::string& batch_id) {
  auto query = db.prepare(
      "SELECT item_id, supplier_id, purchase_order_line_id, received_qty - returned_qty - consumed_qty, unit_cost_rub "
      "FROM stock_batches WHERE id = ?1 AND station_id = ?2");
  query.bind(1, batch_id).bind(2, station_id);
  if (!query.step()) return std::nullopt;
  BatchHead out{query.text(0), query.opt_text(1), query.opt_text(2), query.real(3), query.integer(4)};
  query.run();
  return out;
}

// "ВЗ-000001": the station's next return document number.
std::string next_document_number(store::Connection& db, const std::string& station_id) {
  // Numbers follow the count of the station's documents: with 41 already, the next is ВЗ-000042;
  // past 999999 the number just grows wider.
  auto query = db.prepare("SELECT COUNT(*) FROM return_documents WHERE station_id = ?1");
  query.bind(1, station_id);
  query.step();
  std::int64_t next = query.integer(0) + 1;
  query.run();
  char text[32];
  std::snprintf(text, sizeof text, "%06lld", static_cast<long long>(next));
  return std::string("ВЗ-") + text;
}

http::Response post_return(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto token = fields.text("token", http::Presence::Required, 100, 1);
  auto quantity = fields.integer("quantity", http::Presence::Required, 1, kMaxQuantity);
  auto note = fields.text("note", http::Presence::Optional, 300);
  if (!fields.ok()) return *fields.error();
  // An empty note is treated as no note.
  if (note && note->empty()) note.reset();
  const std::string batch_id = req.params.at("id");
  json data = body;
  data.erase("token");
  // The operation name carries the batch id, so it is tied to this batch; the data passed is the
  // body without the token.
  auto outcome = store::run_once(db, scope.station_id, *token, "batch.return:" + batch_id, data, "TOKEN_REUSED",
                                 [&](store::Connection& db) {
                                   return procurement::return_from_batch(db, {scope.station_id, scope.user.id, core::now_ms()},
                                                                         batch_id, *quantity, note);
                                 });
  return http::json_reply(outcome.status, outcome.body);
}

}  // namespace

namespace procurement {

store::OperationOutcome return_from_batch(store::Connection& db, const Actor& actor, const std::string& batch_id,
                                          std::int64_t quantity, const std::optional<std::string>& note) {
  // The checks run in order (batch, units left in it, item, reserve), and every refusal among them
  // comes before anything is written.
  auto batch = find_batch(db, actor.station_id, batch_id);
  if (!batch) return refusal(404, "BATCH_NOT_FOUND");
  // Remaining 5 and quantity 6 are refused; the 1e-9 slack covers fractional remainders.
  if (static_cast<double>(quantity) > batch->remaining + 1e-9) return refusal(409, "RETURN_EXCEEDS_BATCH");
  auto item = stock::find_item(db, actor.station_id, batch->item_id);
  if (!item) return refusal(404, "STOCK_ITEM_NOT_FOUND");
  // The shelf must keep what is reserved: on hand 10, reserved 8 and returning 3 leaves 7, so
  // BELOW_RESERVED.
  if (item->on_hand - static_cast<double>(quantity) < item->reserved - 1e-9) return refusal(409, "BELOW_RESERVED");
  const std::int64_t now = actor.at;
  // The number is taken before the movement so the movement text can name the document.
  std::string number = next_document_number(db, actor.station_id);
  std::string text = "Возврат поставщику, " + number + (note ? ": " + *note : std::string());
  // The units leave as a negative PURCHASE_RETURN movement; if no id comes back, the return also
  // ends as BELOW_RESERVED.
  auto movement = stock::apply_movement(
      db, actor.station_id, batch->item_id,
      {"PURCHASE_RETURN", -static_cast<double>(quantity), 0, text, std::nullopt, actor.user_id}, now);
  if (!movement) return refusal(409, "BELOW_RESERVED");
  // Raising returned_qty lowers the batch's remaining by the same amount.
  db.prepare("UPDATE stock_batches SET returned_qty = returned_qty + ?2 WHERE id = ?1")
      .bind(1, batch_id)
      .bind(2, static_cast<double>(quantity))
      .run();
  // Only a batch received against a purchase order line updates that line.
  if (batch->line_id) {
    db.prepare("UPDATE purchase_order_lines SET returned_qty = returned_qty + ?2 WHERE id = ?1")
        .bind(1, *batch->line_id)
        .bind(2, static_cast<double>(quantity))
        .run();
  }
  // The allocation ties the movement to this batch at the batch's unit cost.
  db.prepare(
        "INSERT INTO stock_allocations (id, station_id, item_id, movement_id, batch_id, kind, quantity, unit_cost_rub, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, 'PURCHASE_RETURN', ?6, ?7, ?8)")
      .bind(1, core::new_uuid())
      .bind(2, actor.station_id)
      .bind(3, batch->item_id)
      .bind(4, *movement)
      .bind(5, batch_id)
      .bind(6, static_cast<double>(quantity))
      .bind(7, batch->unit_cost_rub)
      .bind(8, now)
      .run();
  std::string document_id = core::new_uuid();
  // The document's total is quantity times unit cost, e.g. 3 × 450 = 1350 roubles; it starts as
  // AWAITING_REFUND, and a missing note is stored as an empty string.
  db.prepare(
        "INSERT INTO return_documents (id, station_id, number, batch_id, supplier_id, quantity, unit_cost_rub, total_rub, "
        "status, note, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'AWAITING_REFUND', ?9, ?10)")
      .bind(1, document_id)
      .bind(2, actor.station_id)
      .bind(3, number)
      .bind(4, batch_id)
      .bind(5, batch->supplier_id)
      .bind(6, static_cast<double>(quantity))
      .bind(7, batch->unit_cost_rub)
      .bind(8, quantity * batch->unit_cost_rub)
      .bind(9, note.value_or(""))
      .bind(10, now)
      .run();
  return {200, {{"ok", true}, {"document", {{"id", document_id}, {"number", number}}}}};
}

}  // namespace procurement

void register_procurement_return_routes(http::Router& router, ApiContext& ctx) {
  // Returns need the Stock capability and a JSON object body.
  router.post("/partner/native-crm/stock/batches/:id/return", station_route(ctx, http::Capability::Stock, Body::JsonObject, post_return));
}

}  // namespace crmapi::api
