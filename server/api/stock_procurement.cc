// The supplier directory and purchase orders: listing, new suppliers and orders, goods receipt of an
// order (once per token, a batch per received line) and cancellation.
#include <cmath>

#include <nlohmann/json.hpp>

#include "api/procurement_ledger.h"
#include "api/stock_model.h"
#include "api/stock_routes.h"
#include "core/crypto.h"
#include "core/json_writer.h"
#include "core/time.h"
#include "http/json_body.h"
#include "store/operation_tokens.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Serves the procurement screens of one station. It gives a single snapshot of the supplier
// directory, the newest purchase orders with their lines, the newest batches with their
// allocations and the latest counts. It also has handlers that add suppliers and orders, receive
// goods and cancel orders. Every query is filtered by the caller's station id, so rows of other
// stations read as missing. Goods receipt goes through store::run_once, keyed by the caller's
// token and the order id; receive_order then does the per-line work inside it (movement, received
// quantity, batch) and sets the order status last.
constexpr std::int64_t kMaxQuantity = 100'000;
// Unit costs are whole roubles, from 0 up to this cap; order and receipt quantities are whole
// numbers from 1 up to kMaxQuantity.
constexpr std::int64_t kMaxCostRub = 100'000'000;
// Caps both the order-line and the receipt-line arrays; the 400 messages spell out 200, so the
// text has to follow any change here.
constexpr std::size_t kMaxLines = 200;
// Caps the number of orders and the number of batches in the snapshot. The LIMIT sits inside each
// CTE, so the joined line or allocation rows do not count against it.
constexpr std::int64_t kMaxListed = 5000;

// Writes one object per supplier of the station, sorted by name; an empty directory yields an
// empty array.
void write_suppliers(core::JsonWriter& out, store::Connection& db, const std::string& station_id) {
  auto query = db.prepare("SELECT id, name, phone, email, notes FROM suppliers WHERE station_id = ?1 ORDER BY name");
  query.bind(1, station_id);
  out.begin_array();
  while (query.step()) {
    out.begin_object()
        .field("id", query.text(0))
        .field("name", query.text(1))
        .field("phone", query.text(2))
        .field("email", query.text(3))
        .field("notes", query.text(4))
        .end_object();
  }
  out.end_array();
}

// Reads id, sku and title from three consecutive columns starting at first. Callers pass 11, 8 and
// 6, which must match where the stock_items columns sit in their SELECT.
void write_item(core::JsonWriter& out, const store::Statement& row, int first) {
  out.key("item")
      .begin_object()
      .field("id", row.text(first))
      .field("sku", row.text(first + 1))
      .field("title", row.text(first + 2))
      .end_object();
}

// The newest orders with their lines in one pass: rows come ordered by order, then by line.
void write_purchase_orders(core::JsonWriter& out, store::Connection& db, const std::string& station_id) {
  // The outer ORDER BY repeats created_at and seq from the CTE, so all rows of one order stay
  // contiguous. The grouping loop below depends on this: if an order's rows were split, it would
  // open a second object for the same order.
  auto query = db.prepare(
      "WITH listed AS (SELECT p.id, p.rowid AS seq, p.number, p.status, p.created_at, p.supplier_id "
      " FROM purchase_orders p WHERE p.station_id = ?1 ORDER BY p.created_at DESC, p.rowid DESC LIMIT ?2) "
      "SELECT o.id, o.number, o.status, o.created_at, sp.id, sp.name, l.id, l.quantity, l.received_qty, "
      "l.returned_qty, l.unit_cost_rub, s.id, s.sku, s.title FROM listed o JOIN suppliers sp ON sp.id = o.supplier_id "
      "LEFT JOIN purchase_order_lines l ON l.purchase_order_id = o.id LEFT JOIN stock_items s ON s.id = l.item_id "
      "ORDER BY o.created_at DESC, o.seq DESC, l.sort_order, l.rowid");
  query.bind(1, station_id).bind(2, kMaxListed);
  out.begin_array();
  // current is the id of the order whose object is still open. For example, rows A, A, B write A
  // with two lines; the B row then closes A's lines array and object before it opens B.
  std::string current;
  bool open = false;
  while (query.step()) {
    std::string id = query.text(0);
    if (!open || id != current) {
      if (open) out.end_array().end_object();
      out.begin_object()
          .field("id", id)
          .field("number", query.text(1))
          .field("status", query.text(2))
          .field("createdAt", core::iso_moscow(query.integer(3)));
      out.key("supplier").begin_object().field("id", query.text(4)).field("name", query.text(5)).end_object();
      out.key("lines").begin_array();
      current = std::move(id);
      open = true;
    }
    // An order without lines still returns one LEFT JOIN row with null line columns; skipping it
    // leaves its lines array empty. A line whose stock item row is missing has a null column 11
    // and is left out as well.
    if (query.is_null(6) || query.is_null(11)) continue;
    out.begin_object()
        .field("id", query.text(6))
        .field("quantity", query.real(7))
        .field("receivedQty", query.real(8))
        .field("returnedQty", query.real(9))
        .field("unitCostRub", query.integer(10));
    write_item(out, query, 11);
    out.end_object();
  }
  // Closes the last order. When the query returns no rows, open stays false and the output is just
  // [].
  if (open) out.end_array().end_object();
  out.end_array();
}

// The newest batches with the write-offs and returns taken from each, oldest first.
void write_batches(core::JsonWriter& out, store::Connection& db, const std::string& station_id) {
  // Uses the same grouping scheme as the orders: batches are capped in the CTE, and their
  // allocations are left-joined and sorted by creation time, then rowid, inside each batch.
  auto query = db.prepare(
      "WITH listed AS (SELECT b.id, b.rowid AS seq, b.item_id, b.batch_code, b.received_qty, b.returned_qty, "
      " b.consumed_qty, b.unit_cost_rub, b.created_at, b.purchase_order_line_id FROM stock_batches b "
      " WHERE b.station_id = ?1 ORDER BY b.created_at DESC, b.rowid DESC LIMIT ?2) "
      "SELECT o.id, o.batch_code, o.received_qty, o.returned_qty, o.consumed_qty, o.unit_cost_rub, o.created_at, "
      "o.purchase_order_line_id, s.id, s.sku, s.title, a.id, a.created_at, a.kind, a.quantity "
      "FROM listed o JOIN stock_items s ON s.id = o.item_id LEFT JOIN stock_allocations a ON a.batch_id = o.id "
      "ORDER BY o.created_at DESC, o.seq DESC, a.created_at, a.rowid");
  query.bind(1, station_id).bind(2, kMaxListed);
  out.begin_array();
  std::string current;
  bool open = false;
  while (query.step()) {
    std::string id = query.text(0);
    if (!open || id != current) {
      if (open) out.end_array().end_object();
      // remainingQty is received minus returned minus consumed, passed through stock::settled. For
      // example, 10 received, 2 returned and 3 consumed give settled(5).
      double received = query.real(2);
      double returned = query.real(3);
      out.begin_object().field("id", id).key("batchCode");
      // A missing batch code or order line is written as an explicit JSON null, not as an empty
      // string.
      if (query.is_null(1)) {
        out.null();
      } else {
        out.value(query.text(1));
      }
      out.field("receivedQty", received)
          .field("returnedQty", returned)
          .field("remainingQty", stock::settled(received - returned - query.real(4)))
          .field("unitCostRub", query.integer(5))
          .field("createdAt", core::iso_moscow(query.integer(6)))
          .key("purchaseOrderLineId");
      if (query.is_null(7)) {
        out.null();
      } else {
        out.value(query.text(7));
      }
      write_item(out, query, 8);
      out.key("changes").begin_array();
      current = std::move(id);
      open = true;
    }
    // A batch without allocations gives one row with null allocation columns, so its changes array
    // stays empty.
    if (query.is_null(11)) continue;
    out.begin_object()
        .field("id", query.text(11))
        .field("createdAt", core::iso_moscow(query.integer(12)))
        .field("kind", query.text(13))
        .field("quantity", query.real(14))
        .end_object();
  }
  if (open) out.end_array().end_object();
  out.end_array();
}

// Writes the 100 newest counts, a fixed limit separate from kMaxListed. The inner JOIN drops
// counts whose stock item row is gone.
void write_counts(core::JsonWriter& out, store::Connection& db, const std::string& station_id) {
  auto query = db.prepare(
      "SELECT c.id, c.previous_qty, c.counted_qty, c.delta, c.note, c.created_at, s.id, s.sku, s.title "
      "FROM stock_counts c JOIN stock_items s ON s.id = c.item_id WHERE c.station_id = ?1 "
      "ORDER BY c.created_at DESC, c.rowid DESC LIMIT 100");
  query.bind(1, station_id);
  out.begin_array();
  while (query.step()) {
    out.begin_object()
        .field("id", query.text(0))
        .field("previousQty", query.real(1))
        .field("countedQty", query.real(2))
        .field("delta", query.real(3))
        .field("note", query.text(4))
        .field("createdAt", core::iso_moscow(query.integer(5)));
    write_item(out, query, 6);
    out.end_object();
  }
  out.end_array();
}

// The directory, the newest orders and batches, and the latest counts, streamed with the fields the
// procurement screens read.
http::Response procurement_answer(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // Passed to the JsonWriter constructor as the expected output size of the whole answer.
  constexpr std::size_t kExpectedBytes = 4 * 1024 * 1024;
  // All four sections are read inside this one deferred transaction, which only reads and is
  // committed once the writing is done.
  store::Transaction tx(db, store::TxMode::Deferred);
  core::JsonWriter out(kExpectedBytes);
  out.begin_object().key("suppliers");
  write_suppliers(out, db, scope.station_id);
  out.key("orders");
  write_purchase_orders(out, db, scope.station_id);
  out.key("batches");
  write_batches(out, db, scope.station_id);
  out.key("counts");
  write_counts(out, db, scope.station_id);
  // deliveries is always an empty array; the call also closes the top-level object.
  out.key("deliveries").begin_array().end_array().end_object();
  tx.commit();
  http::Response reply;
  reply.body = out.take();
  return reply;
}

http::Response create_supplier(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto name = fields.text("name", http::Presence::Required, 160, 2);
  auto phone = fields.text("phone", http::Presence::Optional, 30);
  auto email = fields.text("email", http::Presence::Optional, 160);
  auto notes = fields.text("notes", http::Presence::Optional, 500);
  // Field errors are answered before any transaction is opened.
  if (!fields.ok()) return *fields.error();
  // The duplicate check and the insert share one Immediate transaction, so the check sees the
  // state the insert is written into.
  store::Transaction tx(db, store::TxMode::Immediate);
  // Both sides go through crm_fold, so two names that crm_fold maps to the same value conflict
  // with 409.
  auto existing = db.prepare("SELECT 1 FROM suppliers WHERE station_id = ?1 AND crm_fold(name) = crm_fold(?2)");
  existing.bind(1, scope.station_id).bind(2, *name);
  if (existing.has_row()) return http::error_reply(409, "SUPPLIER_EXISTS");
  std::string id = core::new_uuid();
  // Optional fields that are absent are stored as empty strings, not left out.
  db.prepare("INSERT INTO suppliers (id, station_id, name, phone, email, notes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .bind(1, id)
      .bind(2, scope.station_id)
      .bind(3, *name)
      .bind(4, phone.value_or(""))
      .bind(5, email.value_or(""))
      .bind(6, notes.value_or(""))
      .bind(7, core::now_ms())
      .run();
  tx.commit();
  return http::json_reply(201, {{"supplier", {{"id", id}, {"name", *name}}}});
}

http::Response create_purchase_order(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto supplier_id = fields.text("supplierId", http::Presence::Required, 100, 1);
  auto number_text = fields.text("number", http::Presence::Required, 70, 2);
  auto note = fields.text("note", http::Presence::Optional, 500);
  if (!fields.ok()) return *fields.error();
  // lines must be an array of 1 to kMaxLines objects. Each line has its own FieldReader, and the
  // first invalid line ends the request with that line's error.
  const json* lines_field = body.contains("lines") ? &body.at("lines") : nullptr;
  if (!lines_field || !lines_field->is_array() || lines_field->empty() || lines_field->size() > kMaxLines) {
    return http::error_reply(400, "VALIDATION_ERROR", "lines: one to 200 lines");
  }
  std::vector<stock::PurchaseLine> lines;
  for (const json& line : *lines_field) {
    if (!line.is_object()) return http::error_reply(400, "VALIDATION_ERROR", "lines: objects only");
    http::FieldReader reader(line);
    auto item = reader.text("itemId", http::Presence::Required, 100, 1);
    auto quantity = reader.integer("quantity", http::Presence::Required, 1, kMaxQuantity);
    auto cost = reader.integer("unitCostRub", http::Presence::Required, 0, kMaxCostRub);
    if (!reader.ok()) return *reader.error();
    // The integer quantity is carried as a double in PurchaseLine.
    lines.push_back({*item, static_cast<double>(*quantity), *cost});
  }
  // The checks run in this order inside the transaction: the supplier belongs to the station, each
  // item is found for the station, and the number is unique within the station. Nothing is
  // inserted until all of them pass.
  store::Transaction tx(db, store::TxMode::Immediate);
  {
    auto supplier = db.prepare("SELECT 1 FROM suppliers WHERE id = ?1 AND station_id = ?2");
    supplier.bind(1, *supplier_id).bind(2, scope.station_id);
    if (!supplier.has_row()) return http::error_reply(404, "SUPPLIER_NOT_FOUND");
  }
  for (const stock::PurchaseLine& line : lines) {
    if (!stock::find_item(db, scope.station_id, line.item_id)) return http::error_reply(404, "STOCK_ITEM_NOT_FOUND");
  }
  {
    auto taken = db.prepare("SELECT 1 FROM purchase_orders WHERE station_id = ?1 AND number = ?2");
    taken.bind(1, scope.station_id).bind(2, *number_text);
    if (taken.has_row()) return http::error_reply(409, "PURCHASE_NUMBER_EXISTS");
  }
  // The order is created with source MANUAL and no work order. The reply states ORDERED directly
  // rather than reading the status back.
  std::string id = stock::create_purchase_order(db, scope.station_id, *supplier_id, *number_text, "MANUAL", std::nullopt,
                                                note.value_or(""), lines, core::now_ms());
  tx.commit();
  return http::json_reply(201, {{"id", id}, {"status", "ORDERED"}});
}

http::Response post_receive(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto token = fields.text("token", http::Presence::Required, 100, 1);
  auto note = fields.text("note", http::Presence::Optional, 500);
  if (!fields.ok()) return *fields.error();
  const json* lines_field = body.contains("lines") ? &body.at("lines") : nullptr;
  // Same line-array rule as create_purchase_order, checked before any database access.
  if (!lines_field || !lines_field->is_array() || lines_field->empty() || lines_field->size() > kMaxLines) {
    return http::error_reply(400, "VALIDATION_ERROR", "lines: one to 200 lines");
  }
  std::vector<procurement::ReceiptLine> lines;
  for (const json& line : *lines_field) {
    if (!line.is_object()) return http::error_reply(400, "VALIDATION_ERROR", "lines: objects only");
    http::FieldReader reader(line);
    auto line_id = reader.text("lineId", http::Presence::Required, 100, 1);
    auto quantity = reader.integer("quantity", http::Presence::Required, 1, kMaxQuantity);
    auto code = reader.text("batchCode", http::Presence::Optional, 80);
    if (!reader.ok()) return *reader.error();
    // An empty batchCode is turned into nullopt, so receive_order handles it like an absent one.
    lines.push_back({*line_id, static_cast<double>(*quantity), code && !code->empty() ? code : std::nullopt});
  }
  // An empty note also becomes absent, so the movement text gets no ": " suffix.
  if (note && note->empty()) note.reset();
  const std::string order_id = req.params.at("id");
  // The body without its token is the request data handed to run_once together with the token and
  // the scope "purchase.receive:<order id>".
  json data = body;
  data.erase("token");
  auto outcome = store::run_once(db, scope.station_id, *token, "purchase.receive:" + order_id, data, "TOKEN_REUSED",
                                 [&](store::Connection& db) {
                                   return procurement::receive_order(db, {scope.station_id, scope.user.id, core::now_ms()},
                                                                     order_id, lines, note);
                                 });
  // Answers with whatever status and body run_once produced, including the refusals built by
  // receive_order.
  return http::json_reply(outcome.status, outcome.body);
}

http::Response cancel(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  store::Transaction tx(db, store::TxMode::Immediate);
  auto query = db.prepare("SELECT status FROM purchase_orders WHERE id = ?1 AND station_id = ?2");
  query.bind(1, req.params.at("id")).bind(2, scope.station_id);
  // An order of another station is answered the same way as a missing one.
  if (!query.step()) return http::error_reply(404, "PURCHASE_NOT_FOUND");
  std::string status = query.text(0);
  query.run();
  // Only ORDERED and PARTIAL orders can be cancelled; RECEIVED or CANCELLED orders give 409 before
  // any write.
  if (status != "ORDERED" && status != "PARTIAL") return http::error_reply(409, "PURCHASE_NOT_OPEN");
  // Only the rest that never arrived is dropped: received goods, their batches and stock stay.
  db.prepare("UPDATE purchase_orders SET status = 'CANCELLED', updated_at = ?2 WHERE id = ?1")
      .bind(1, req.params.at("id"))
      .bind(2, core::now_ms())
      .run();
  tx.commit();
  return http::json_reply(200, {{"ok", true}});
}

}  // namespace

namespace procurement {

namespace {

// Builds the outcome shape {"error": code} that receive_order uses for every refusal.
store::OperationOutcome refusal(int status, const char* code) { return {status, {{"error", code}}}; }

}  // namespace

store::OperationOutcome receive_order(store::Connection& db, const Actor& actor, const std::string& order_id,
                                      const std::vector<ReceiptLine>& lines, const std::optional<std::string>& note) {
  // The supplier JOIN means an order whose supplier row is gone reads as PURCHASE_NOT_FOUND.
  std::string supplier_id, supplier_name, number_text, status;
  {
    auto query = db.prepare(
        "SELECT p.supplier_id, sp.name, p.number, p.status FROM purchase_orders p JOIN suppliers sp ON sp.id = p.supplier_id "
        "WHERE p.id = ?1 AND p.station_id = ?2");
    query.bind(1, order_id).bind(2, actor.station_id);
    if (!query.step()) return refusal(404, "PURCHASE_NOT_FOUND");
    supplier_id = query.text(0);
    supplier_name = query.text(1);
    number_text = query.text(2);
    status = query.text(3);
    query.run();
  }
  // Goods can be received only while the order is open; a fully received or cancelled order gives
  // 409.
  if (status != "ORDERED" && status != "PARTIAL") return refusal(409, "PURCHASE_NOT_OPEN");
  // Every movement, batch and status update of this receipt shares this one timestamp.
  const std::int64_t now = actor.at;
  // Lines are handled in request order. A refusal returns at the failing line, and by then the
  // earlier lines have already been written on db.
  for (const ReceiptLine& line : lines) {
    // The open quantity is the ordered quantity minus the received quantity. For example, with 10
    // ordered and 4 received, open is 6: receiving 6 is accepted and receiving 7 is refused.
    auto query = db.prepare(
        "SELECT item_id, quantity - received_qty, unit_cost_rub FROM purchase_order_lines WHERE id = ?1 AND purchase_order_id = ?2");
    query.bind(1, line.line_id).bind(2, order_id);
    if (!query.step()) return refusal(404, "PURCHASE_LINE_NOT_FOUND");
    std::string item_id = query.text(0);
    double open = query.real(1);
    std::int64_t cost = query.integer(2);
    query.run();
    if (line.quantity > open) return refusal(409, "RECEIPT_EXCEEDS_ORDERED");
    // The movement text is "Закупка <number>", plus ": <note>" when a note was given.
    std::string text = "Закупка " + number_text + (note ? ": " + *note : std::string());
    // Records a PURCHASE_RECEIPT of line.quantity. A result without a value is refused as
    // BAD_STOCK_ITEM; the movement id it returns links the batch below.
    auto movement = stock::apply_movement(db, actor.station_id, item_id,
                                          {"PURCHASE_RECEIPT", line.quantity, 0, text, std::nullopt, actor.user_id}, now);
    if (!movement) return refusal(409, "BAD_STOCK_ITEM");
    // The guard makes the update match no row if it would push received_qty past quantity;
    // db.changes() then is 0 and the line is refused.
    db.prepare("UPDATE purchase_order_lines SET received_qty = received_qty + ?2 WHERE id = ?1 AND received_qty + ?2 <= quantity")
        .bind(1, line.line_id)
        .bind(2, line.quantity)
        .run();
    if (db.changes() != 1) return refusal(409, "RECEIPT_EXCEEDS_ORDERED");
    // The item's supplier name and purchase price are overwritten with this order's supplier and
    // line cost, so the latest receipt sets them.
    db.prepare("UPDATE stock_items SET supplier_name = ?2, purchase_rub = ?3 WHERE id = ?1")
        .bind(1, item_id)
        .bind(2, supplier_name)
        .bind(3, cost)
        .run();
    // Writes one batch per received line, linked to its movement, order line and supplier, with
    // the line's unit cost.
    db.prepare(
          "INSERT INTO stock_batches (id, station_id, item_id, movement_id, purchase_order_line_id, supplier_id, batch_code, "
          "received_qty, unit_cost_rub, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
        .bind(1, core::new_uuid())
        .bind(2, actor.station_id)
        .bind(3, item_id)
        .bind(4, *movement)
        .bind(5, line.line_id)
        .bind(6, supplier_id)
        .bind(7, line.batch_code)
        .bind(8, line.quantity)
        .bind(9, cost)
        .bind(10, now)
        .run();
  }
  // Counts the lines still short of their quantity after all updates. For example, lines at 10/10
  // and 3/5 give a count of 1, so the status is PARTIAL; a count of 0 gives RECEIVED.
  auto open = db.prepare("SELECT COUNT(*) FILTER (WHERE received_qty < quantity) FROM purchase_order_lines WHERE purchase_order_id = ?1");
  open.bind(1, order_id);
  open.step();
  std::string next = open.integer(0) == 0 ? "RECEIVED" : "PARTIAL";
  open.run();
  db.prepare("UPDATE purchase_orders SET status = ?2, updated_at = ?3 WHERE id = ?1").bind(1, order_id).bind(2, next).bind(3, now).run();
  return {200, {{"ok", true}, {"status", next}}};
}

}  // namespace procurement

// All five routes are station-scoped and need the Stock capability. Only the GET takes no body;
// cancel, like the other POSTs, takes a JSON object.
void register_procurement_routes(http::Router& router, ApiContext& ctx) {
  router.get("/partner/native-crm/stock/procurement", station_route(ctx, http::Capability::Stock, Body::None, procurement_answer));
  router.post("/partner/native-crm/stock/suppliers", station_route(ctx, http::Capability::Stock, Body::JsonObject, create_supplier));
  router.post("/partner/native-crm/stock/purchase-orders", station_route(ctx, http::Capability::Stock, Body::JsonObject, create_purchase_order));
  router.post("/partner/native-crm/stock/purchase-orders/:id/receive", station_route(ctx, http::Capability::Stock, Body::JsonObject, post_receive));
  router.post("/partner/native-crm/stock/purchase-orders/:id/cancel", station_route(ctx, http::Capability::Stock, Body::JsonObject, cancel));
}

}  // namespace crmapi::api
