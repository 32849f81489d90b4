// The money side of returns to suppliers and the cost of what left the stock: return documents with
// their refunds, refunds recorded by hand (once per token), a document as CSV, the write-off cost
// summary and the batch allocations behind it.
#include "api/stock_finances.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "api/stock_routes.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"
#include "store/operation_tokens.h"

namespace crmapi::api {

namespace stock_finances {

// Reads what is still owed, checks the amount against it, raises the document's credited sum and
// only then writes the refund row. All of it runs on the caller's connection, so committing or
// rolling back is left to the caller's transaction.
Credit credit_document(store::Connection& db, const std::string& station_id, const std::string& document_id,
                       const Refund& refund, std::int64_t at) {
  // The balance is computed in SQL as total_rub minus credited_rub. The station condition makes a
  // document of another station look the same as a missing one.
  auto query = db.prepare("SELECT total_rub - credited_rub FROM return_documents WHERE id = ?1 AND station_id = ?2");
  query.bind(1, document_id).bind(2, station_id);
  if (!query.step()) return Credit::DocumentNotFound;
  std::int64_t outstanding = query.integer(0);
  query.run();
  // Zero, negative and over-balance amounts all give ExceedsOutstanding. Example: total 1000 and
  // credited 400 leave 600 outstanding; 600 is accepted and 601 is refused.
  if (refund.amount_rub < 1 || refund.amount_rub > outstanding) return Credit::ExceedsOutstanding;
  // SET expressions see the row as it was before the update, so status compares the old
  // credited_rub plus the amount with the total. With total 1000 and credited 400, an amount of
  // 600 reaches 1000 and gives SETTLED, while 100 reaches 500 and gives PARTIAL. The WHERE repeats
  // the ceiling, so this statement alone cannot push credited_rub past total_rub.
  db.prepare(
        "UPDATE return_documents SET credited_rub = credited_rub + ?2, "
        "status = CASE WHEN credited_rub + ?2 >= total_rub THEN 'SETTLED' ELSE 'PARTIAL' END "
        "WHERE id = ?1 AND credited_rub + ?2 <= total_rub")
      .bind(1, document_id)
      .bind(2, refund.amount_rub)
      .run();
  // No matched row means nothing was written, for example when the balance shrank after the read
  // above. The caller then gets the same refusal as for an over-balance amount.
  if (db.changes() != 1) return Credit::ExceedsOutstanding;
  // The refund row is written only after the document's sum has moved. It gets a fresh id and the
  // caller's timestamp as received_at.
  db.prepare(
        "INSERT INTO return_refunds (id, station_id, document_id, amount_rub, method, reference, source, account_key, "
        "transaction_id, transaction_date, counterparty, memo, user_id, received_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)")
      .bind(1, core::new_uuid())
      .bind(2, station_id)
      .bind(3, document_id)
      .bind(4, refund.amount_rub)
      .bind(5, refund.method)
      .bind(6, refund.reference)
      .bind(7, refund.source)
      .bind(8, refund.account_key)
      .bind(9, refund.transaction_id)
      .bind(10, refund.transaction_date)
      .bind(11, refund.counterparty)
      .bind(12, refund.memo)
      .bind(13, refund.user_id)
      .bind(14, at)
      .run();
  return Credit::Done;
}

}  // namespace stock_finances

namespace {

using nlohmann::json;

// Ceiling for amountRub on a refund recorded by hand. The tighter check against the outstanding
// balance happens later, in credit_document.
constexpr std::int64_t kMaxRefundRub = 1'000'000'000;
// Cap on the rows in the allocations list of the financials reply; the newest rows are the ones
// kept.
constexpr int kListedAllocations = 1000;

// Quantities are stored as reals. A value within 1e-9 of a whole number is sent as an integer, so
// 2.0000000001 goes out as 2, while 2.5 stays 2.5.
json quantity(double value) {
  double whole = std::round(value);
  if (std::abs(value - whole) < 1e-9) return static_cast<std::int64_t>(whole);
  return value;
}

// Turns a NULL column into JSON null instead of text. Used for columns that come from LEFT JOINs
// or optional fields.
json opt(const store::Statement& row, int column) {
  return row.is_null(column) ? json(nullptr) : json(row.text(column));
}

// document_json reads these columns by index: 0-8 come from the document, 9 is the supplier, 10-14
// are batch, item and order, and 15 is the batch id. A new column must be appended, or the indexes
// there renumbered.
constexpr std::string_view kDocumentColumns =
    "d.id, d.number, d.status, d.quantity, d.unit_cost_rub, d.total_rub, d.credited_rub, d.note, d.created_at, "
    "sp.name, b.batch_code, s.sku, s.title, s.unit, p.number, b.id";

// A missing supplier gives an empty name, while a missing batch code or order number gives null.
// The refunds array starts empty and is filled only by documents().
json document_json(const store::Statement& row) {
  return {{"id", row.text(0)},
          {"number", row.text(1)},
          {"status", row.text(2)},
          {"quantity", quantity(row.real(3))},
          {"unitCostRub", row.integer(4)},
          {"totalRub", row.integer(5)},
          {"creditedRub", row.integer(6)},
          {"note", row.text(7)},
          {"createdAt", core::iso_moscow(row.integer(8))},
          {"supplier", {{"name", row.is_null(9) ? "" : row.text(9)}}},
          {"batch", {{"id", row.text(15)}, {"batchCode", opt(row, 10)}, {"item", {{"sku", row.text(11)}, {"title", row.text(12)}, {"unit", row.text(13)}}}}},
          {"purchaseOrder", {{"number", opt(row, 14)}}},
          {"refunds", json::array()}};
}

// Wraps the caller's condition into the shared select with the joins that kDocumentColumns needs.
// The caller binds every parameter its condition names. Suppliers, order lines and orders are LEFT
// JOINed, so documents without them still appear.
std::string documents_from(std::string_view where) {
  return "SELECT " + std::string(kDocumentColumns) +
         " FROM return_documents d JOIN stock_batches b ON b.id = d.batch_id JOIN stock_items s ON s.id = b.item_id "
         "LEFT JOIN suppliers sp ON sp.id = d.supplier_id LEFT JOIN purchase_order_lines l ON l.id = b.purchase_order_line_id "
         "LEFT JOIN purchase_orders p ON p.id = l.purchase_order_id WHERE " + std::string(where);
}

// Uses two queries instead of one per document. It reads all documents of the station first, then
// all their refunds, and attaches each refund through the id-to-position map.
json documents(store::Connection& db, const std::string& station_id) {
  json list = json::array();
  std::unordered_map<std::string, std::size_t> index;
  // Newest first; rowid orders documents created in the same millisecond.
  auto query = db.prepare(documents_from("d.station_id = ?1 ORDER BY d.created_at DESC, d.rowid DESC"));
  query.bind(1, station_id);
  while (query.step()) {
    index.emplace(query.text(0), list.size());
    list.push_back(document_json(query));
  }
  // Oldest first, so each document's refunds list ends with the latest refund.
  auto refunds = db.prepare(
      "SELECT document_id, id, received_at, amount_rub, source, method, reference FROM return_refunds "
      "WHERE station_id = ?1 ORDER BY received_at, rowid");
  refunds.bind(1, station_id);
  while (refunds.step()) {
    auto found = index.find(refunds.text(0));
    // A refund whose document is not in the list is skipped rather than failing the reply.
    if (found == index.end()) continue;
    list[found->second]["refunds"].push_back({{"id", refunds.text(1)},
                                              {"receivedAt", core::iso_moscow(refunds.integer(2))},
                                              {"amountRub", refunds.integer(3)},
                                              {"source", refunds.text(4)},
                                              {"method", refunds.text(5)},
                                              {"reference", opt(refunds, 6)}});
  }
  return list;
}

// Lists every allocation kind except PURCHASE_RETURN, newest first, at most kListedAllocations
// rows.
json allocations(store::Connection& db, const std::string& station_id) {
  json list = json::array();
  auto query = db.prepare(
      "SELECT a.id, a.created_at, s.sku, a.quantity, a.batch_id, b.batch_code, a.unit_cost_rub FROM stock_allocations a "
      "JOIN stock_items s ON s.id = a.item_id LEFT JOIN stock_batches b ON b.id = a.batch_id "
      "WHERE a.station_id = ?1 AND a.kind <> 'PURCHASE_RETURN' ORDER BY a.created_at DESC, a.rowid DESC LIMIT ?2");
  query.bind(1, station_id).bind(2, kListedAllocations);
  while (query.step()) {
    bool batched = !query.is_null(4);
    // The total is quantity times unit cost rounded to whole rubles, with halves rounded away from
    // zero: 1.5 × 333 = 499.5 gives 500. Without a unit cost the total is null, not zero.
    json total = query.is_null(6) ? json(nullptr) : json(std::llround(query.real(3) * static_cast<double>(query.integer(6))));
    // An allocation without a batch gets batch null. One with a batch gets an object whose code
    // may still be null.
    list.push_back({{"id", query.text(0)},
                    {"createdAt", core::iso_moscow(query.integer(1))},
                    {"item", {{"sku", query.text(2)}}},
                    {"quantity", quantity(query.real(3))},
                    {"batchId", opt(query, 4)},
                    {"batch", batched ? json{{"batchCode", opt(query, 5)}} : json(nullptr)},
                    {"totalCostRub", total}});
  }
  return list;
}

// One row per work order and kind: units from priced batches with their cost, and units without a price.
json summary(store::Connection& db, const std::string& station_id) {
  json list = json::array();
  // Each sum splits rows by batch_id. Rows with a batch add their quantity and quantity ×
  // unit_cost_rub; rows without one add only to the unpriced quantity. Example: 2 units at 500
  // from a batch plus 1 unit with no batch give pricedQty 2, pricedRub 1000 and unpricedQty 1.
  // Allocations without an order form their own group with a null orderId, and groups come newest
  // first by their latest allocation.
  auto query = db.prepare(
      "SELECT a.order_id, a.kind, "
      " SUM(CASE WHEN a.batch_id IS NOT NULL THEN a.quantity ELSE 0 END), "
      " SUM(CASE WHEN a.batch_id IS NOT NULL THEN a.quantity * a.unit_cost_rub ELSE 0 END), "
      " SUM(CASE WHEN a.batch_id IS NULL THEN a.quantity ELSE 0 END), w.number "
      "FROM stock_allocations a LEFT JOIN work_orders w ON w.id = a.order_id "
      "WHERE a.station_id = ?1 AND a.kind <> 'PURCHASE_RETURN' "
      "GROUP BY a.order_id, a.kind, w.number ORDER BY MAX(a.created_at) DESC");
  query.bind(1, station_id);
  while (query.step()) {
    list.push_back({{"orderId", opt(query, 0)},
                    {"orderNumber", query.is_null(5) ? json(nullptr) : json(query.integer(5))},
                    {"kind", query.text(1)},
                    {"pricedQty", quantity(query.real(2))},
                    {"pricedRub", std::llround(query.real(3))},
                    {"unpricedQty", quantity(query.real(4))}});
  }
  return list;
}

http::Response financials(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // The three reads share one deferred transaction, so documents, allocations and summary come
  // from the same state of the store. The note says that cost uses the prices of receipt batches
  // and that the oldest batches are written off first.
  store::Transaction tx(db, store::TxMode::Deferred);
  json out = {{"documents", documents(db, scope.station_id)},
              {"allocations", allocations(db, scope.station_id)},
              {"summary", summary(db, scope.station_id)},
              {"note", "Себестоимость считается по ценам приходных партий, старейшие партии списываются первыми."}};
  tx.commit();
  return http::json_reply(200, out);
}

// Builds the outcome whose body is an object holding only the error code.
store::OperationOutcome refusal(int status, const char* code) { return {status, {{"error", code}}}; }

http::Response post_refund(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  // token must be 1 to 100 characters, amountRub an integer from 1 to kMaxRefundRub, and method
  // one of BANK, CASH or OTHER; reference is optional, up to 150 characters.
  auto token = fields.text("token", http::Presence::Required, 100, 1);
  auto amount = fields.integer("amountRub", http::Presence::Required, 1, kMaxRefundRub);
  auto method = fields.code("method", http::Presence::Required, {"BANK", "CASH", "OTHER"});
  auto reference = fields.text("reference", http::Presence::Optional, 150);
  if (!fields.ok()) return *fields.error();
  // An empty reference is stored the same way as one that was not sent.
  if (reference && reference->empty()) reference.reset();
  const std::string document_id = req.params.at("id");
  // The body without its token is passed to run_once as the operation's data. The operation name
  // includes the document id.
  json data = body;
  data.erase("token");
  auto outcome = store::run_once(
      db, scope.station_id, *token, "return.refund:" + document_id, data, "TOKEN_REUSED", [&](store::Connection& db) {
        // A refund recorded by hand has source MANUAL and no bank fields: the five nullopt values
        // fill account_key through memo.
        stock_finances::Refund refund{*amount, *method, reference, "MANUAL", std::nullopt, std::nullopt,
                                      std::nullopt, std::nullopt, std::nullopt, scope.user.id};
        // Each refusal is returned as the operation's outcome instead of leaving the lambda as an
        // error.
        switch (stock_finances::credit_document(db, scope.station_id, document_id, refund, core::now_ms())) {
          case stock_finances::Credit::DocumentNotFound:
            return refusal(404, "RETURN_DOCUMENT_NOT_FOUND");
          case stock_finances::Credit::ExceedsOutstanding:
            return refusal(409, "REFUND_EXCEEDS_OUTSTANDING");
          case stock_finances::Credit::Done:
            break;
        }
        return store::OperationOutcome{200, {{"ok", true}}};
      });
  return http::json_reply(outcome.status, outcome.body);
}

// Spreadsheets run a cell that starts with one of these as a formula.
std::string csv_cell(const std::string& text) {
  std::string out = "\"";
  // Every cell is quoted. A leading =, +, - or @ gets an apostrophe in front, so =SUM(A1) is
  // written as "'=SUM(A1)".
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) out += '\'';
  for (char c : text) {
    // An inner double quote is doubled: say "hi" becomes "say ""hi""".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Whole rubles as a plain integer, with no grouping and no currency sign.
std::string money_text(std::int64_t rub) { return std::to_string(rub); }

// Exports one document as two CSV rows, a header and its values; refunds are not listed. The
// document is read inside a short transaction that ends before the text is built.
http::Response export_csv(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  store::Transaction tx(db, store::TxMode::Deferred);
  auto query = db.prepare(documents_from("d.id = ?1 AND d.station_id = ?2"));
  query.bind(1, req.params.at("id")).bind(2, scope.station_id);
  // A document of another station answers the same 404 as a missing one.
  if (!query.step()) return http::error_reply(404, "RETURN_DOCUMENT_NOT_FOUND");
  json doc = document_json(query);
  query.run();
  tx.commit();
  // Null values, such as a missing batch code or order number, become empty cells.
  auto text_of = [](const json& value) { return value.is_string() ? value.get<std::string>() : std::string(); };
  // Header and value row must keep the same order. The remaining amount is total minus credited,
  // and the quantity comes from dump, so it reads 2 or 2.5.
  std::vector<std::vector<std::string>> rows = {
      {"Документ", "Дата", "Статус", "Поставщик", "Заказ", "Артикул", "Деталь", "Партия", "Количество", "Ед.",
       "Цена, ₽", "Сумма, ₽", "Поступило, ₽", "Осталось, ₽", "Причина"},
      {text_of(doc["number"]), text_of(doc["createdAt"]), text_of(doc["status"]), text_of(doc["supplier"]["name"]),
       text_of(doc["purchaseOrder"]["number"]), text_of(doc["batch"]["item"]["sku"]),
       text_of(doc["batch"]["item"]["title"]), text_of(doc["batch"]["batchCode"]), doc["quantity"].dump(),
       text_of(doc["batch"]["item"]["unit"]), money_text(doc["unitCostRub"].get<std::int64_t>()),
       money_text(doc["totalRub"].get<std::int64_t>()), money_text(doc["creditedRub"].get<std::int64_t>()),
       money_text(doc["totalRub"].get<std::int64_t>() - doc["creditedRub"].get<std::int64_t>()), text_of(doc["note"])}};
  // The text starts with the UTF-8 byte order mark, which matches the charset given in the reply.
  std::string out = "\xEF\xBB\xBF";
  // Cells are separated by semicolons and rows by CRLF; no line break follows the last row.
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) out += "\r\n";
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (c > 0) out += ';';
      out += csv_cell(rows[r][c]);
    }
  }
  http::Response reply;
  reply.status = 200;
  reply.content_type = "text/csv; charset=utf-8";
  reply.body = std::move(out);
  return reply;
}

}  // namespace

// Every route needs the Stock capability. The refund route takes a JSON object body, the two GET
// routes none. The bank import route is registered from its own file.
void register_stock_finance_routes(http::Router& router, ApiContext& ctx) {
  router.get("/partner/native-crm/stock/financials", station_route(ctx, http::Capability::Stock, Body::None, financials));
  router.post("/partner/native-crm/stock/return-documents/:id/refunds", station_route(ctx, http::Capability::Stock, Body::JsonObject, post_refund));
  router.get("/partner/native-crm/stock/return-documents/:id/export.csv", station_route(ctx, http::Capability::Stock, Body::None, export_csv));
  register_stock_finance_bank_routes(router, ctx);
}

}  // namespace crmapi::api
