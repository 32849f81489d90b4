// The cash journal of a work order: payments, advances and refunds, each executed once per token.
#include <nlohmann/json.hpp>

#include "api/orders_model.h"
#include "api/orders_routes.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"
#include "store/operation_tokens.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// An advance before anything is on the order may reach this much in all.
constexpr std::int64_t kAdvanceCeilingRub = 1'000'000;
// Upper bound of one operation's amount as the body gives it; with the lower bound of 1 in
// post_operation it keeps zero and negative amounts out, so an entry's sign comes only from its
// kind.
constexpr std::int64_t kMaxAmountRub = 100'000'000;

// Which route was called: Receive records a PAYMENT or an ADVANCE, as the body's advance flag
// chooses, and Refund records a REFUND.
enum class Operation { Receive, Refund };

// The journal's head: the order and its balance.
json balance(const orders::OrderHead& order, const orders::Totals& totals) {
  // ledgerMatchesCache compares the paid sum derived from order_sums with the one cached on the
  // order row; record refuses every operation while the two differ.
  return {{"orderId", order.id},
          {"orderNumber", order.number},
          {"status", order.status},
          {"totalRub", totals.total_rub},
          {"paidRub", totals.paid_rub},
          {"dueRub", totals.due_rub},
          {"overpaidRub", totals.overpaid_rub},
          {"ledgerMatchesCache", totals.paid_rub == order.cached_paid_rub}};
}

// The balance head plus every entry of the order at the station in the order they were made;
// entries with the same created_at keep their insertion order through rowid.
json journal(store::Connection& db, const std::string& station_id, const orders::OrderHead& order) {
  orders::Totals totals = orders::make_totals(orders::order_sums(db, station_id, order));
  json entries = json::array();
  auto query = db.prepare(
      "SELECT id, number, kind, amount_rub, method, created_at, reference, note FROM work_order_payments "
      "WHERE order_id = ?1 AND station_id = ?2 ORDER BY created_at, rowid");
  query.bind(1, order.id).bind(2, station_id);
  while (query.step()) {
    // An entry's number may be null, while an absent reference or note is left out of the entry
    // rather than sent as null.
    json entry = {{"id", query.text(0)},
                  {"number", query.is_null(1) ? json(nullptr) : json(query.integer(1))},
                  {"kind", query.text(2)},
                  {"amountRub", query.integer(3)},
                  {"method", query.text(4)},
                  {"createdAt", core::iso_moscow(query.integer(5))}};
    if (!query.is_null(6)) entry["reference"] = query.text(6);
    if (!query.is_null(7)) entry["note"] = query.text(7);
    entries.push_back(std::move(entry));
  }
  json out = balance(order, totals);
  out["entries"] = std::move(entries);
  return out;
}

// The lookup, the sums and the entries are read inside one transaction; an order of another
// station answers 404 like a missing one.
http::Response get_journal(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  store::Transaction tx(db, store::TxMode::Deferred);
  auto order = orders::find_order(db, scope.station_id, req.params.at("id"));
  if (!order) return orders::not_found();
  json out = journal(db, scope.station_id, *order);
  tx.commit();
  return http::json_reply(200, out);
}

// The error form of an operation's outcome: a status and a body holding only the code.
store::OperationOutcome refusal(int status, const char* code) { return {status, {{"error", code}}}; }

// The money rules; runs inside the token's write transaction. The answer (stored with the token too) is
// the balance after the operation and the new entry, never the whole journal: its size stays the same
// however many entries the order has. The panel reads the journal anew after every operation.
store::OperationOutcome record(store::Connection& db, const http::StationScope& scope, const std::string& order_id,
                               const std::string& kind, std::int64_t amount, const std::string& method,
                               const std::optional<std::string>& reference, const std::optional<std::string>& note) {
  // The order is found again inside the write transaction, so the checks below see the balance as
  // it stands when the entry is written.
  auto order = orders::find_order(db, scope.station_id, order_id);
  if (!order) return refusal(404, "ORDER_NOT_FOUND");
  orders::Sums sums = orders::order_sums(db, scope.station_id, *order);
  orders::Totals totals = orders::make_totals(sums);
  // Any drift between the derived and the cached paid sum stops every kind of operation, refunds
  // included, so no entry is computed on a balance that disagrees with itself.
  if (totals.paid_rub != order->cached_paid_rub) return refusal(409, "PAYMENT_LEDGER_MISMATCH");
  if (kind == "REFUND") {
    // A refund may return at most what is held net of earlier refunds, on an order of any status.
    // With 5 000 paid, refunds of 3 000 and then 2 000 pass, and a further 1 is refused.
    if (amount > totals.paid_rub) return refusal(409, "REFUND_EXCEEDS_PAID");
  } else {
    if (order->status == "CANCELLED") return refusal(409, "ORDER_CANCELLED");
    // With a total of zero there is no due sum to check against. An advance is then capped by
    // everything received, only while OPEN or IN_PROGRESS: with 600 000 paid, a 500 000 advance
    // would make 1 100 000 and is refused.
    bool early_advance = kind == "ADVANCE" && totals.total_rub == 0;
    if (early_advance) {
      bool active = order->status == "OPEN" || order->status == "IN_PROGRESS";
      if (!active || totals.paid_rub + amount > kAdvanceCeilingRub) return refusal(409, "PAYMENT_EXCEEDS_DUE");
    } else if (amount > totals.due_rub) {
      return refusal(409, "PAYMENT_EXCEEDS_DUE");
    }
  }

  std::int64_t number = 0;
  {
    // Entry numbers run per station, not per order: one more than the station's highest, starting
    // at 1, taken in the same transaction as the insert.
    auto query = db.prepare("SELECT COALESCE(MAX(number), 0) + 1 FROM work_order_payments WHERE station_id = ?1");
    query.bind(1, scope.station_id);
    query.step();
    number = query.integer(0);
    query.run();
  }
  std::string id = core::new_uuid();
  std::int64_t now = core::now_ms();
  db.prepare(
        "INSERT INTO work_order_payments (id, station_id, order_id, kind, method, amount_rub, created_by, created_at, "
        "number, reference, note) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")
      .bind(1, id)
      .bind(2, scope.station_id)
      .bind(3, order->id)
      .bind(4, kind)
      .bind(5, method)
      .bind(6, amount)
      .bind(7, scope.user.id)
      .bind(8, now)
      .bind(9, number)
      .bind(10, reference)
      .bind(11, note)
      .run();
  // The entry keeps a positive amount and its kind. The sign goes only into the order row's cached
  // paid sum, which must move with the journal or the mismatch check refuses the next operation.
  std::int64_t signed_amount = kind == "REFUND" ? -amount : amount;
  db.prepare("UPDATE work_orders SET paid_rub = paid_rub + ?2, updated_at = ?3 WHERE id = ?1")
      .bind(1, order->id)
      .bind(2, signed_amount)
      .bind(3, now)
      .run();
  // The answer's balance is the sums read before the insert plus this entry, not read again.
  // Cached and journal sums move by the same signed amount, so ledgerMatchesCache stays true.
  order->cached_paid_rub += signed_amount;
  sums.paid_rub += signed_amount;
  json out = balance(*order, orders::make_totals(sums));
  json entry = {{"id", id},         {"number", number}, {"kind", kind},
                {"amountRub", amount}, {"method", method}, {"createdAt", core::iso_moscow(now)}};
  if (reference) entry["reference"] = *reference;
  if (note) entry["note"] = *note;
  out["entry"] = std::move(entry);
  return {201, out};
}

http::Response post_operation(const StationCall& call, Operation operation) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto token = fields.text("token", http::Presence::Required, 100, 1);
  auto amount = fields.integer("amountRub", http::Presence::Required, 1, kMaxAmountRub);
  auto method = fields.code("method", http::Presence::Required, {"CASH", "CARD", "BANK", "OTHER"});
  auto advance = fields.boolean("advance", http::Presence::Optional);
  auto reference = fields.text("reference", http::Presence::Optional, 150);
  auto note = fields.text("note", http::Presence::Optional, 500);
  if (!fields.ok()) return *fields.error();
  if (operation == Operation::Refund && advance.value_or(false)) {
    return http::error_reply(400, "VALIDATION_ERROR", "a refund is never an advance");
  }
  // An empty reference or note counts as absent, so it is stored as null and left out of the
  // answer.
  if (reference && reference->empty()) reference.reset();
  if (note && note->empty()) note.reset();

  const std::string order_id = req.params.at("id");
  const std::string kind = operation == Operation::Refund ? "REFUND" : advance.value_or(false) ? "ADVANCE" : "PAYMENT";
  // run_once receives the token separately, so the body goes to it without the token; the scope
  // text joins order id and kind, as in order.cash:<id>:REFUND.
  json data = body;
  data.erase("token");
  store::OperationOutcome outcome = store::run_once(
      db, scope.station_id, *token, "order.cash:" + order_id + ":" + kind, data, "PAYMENT_TOKEN_REUSED",
      [&](store::Connection& db) { return record(db, scope, order_id, kind, *amount, *method, reference, note); });
  return http::json_reply(outcome.status, outcome.body);
}

}  // namespace

// Reading the journal needs the Orders capability, while taking or returning money needs Payments.
// Both POST routes share post_operation and differ only by Operation.
void register_order_payment_routes(http::Router& router, ApiContext& ctx) {
  auto handler_for = [](Operation operation) {
    return [operation](const StationCall& call) { return post_operation(call, operation); };
  };
  router.get("/partner/native-crm/orders/:id/payments", station_route(ctx, http::Capability::Orders, Body::None, get_journal));
  router.post("/partner/native-crm/orders/:id/payments", station_route(ctx, http::Capability::Payments, Body::JsonObject, handler_for(Operation::Receive)));
  router.post("/partner/native-crm/orders/:id/refunds", station_route(ctx, http::Capability::Payments, Body::JsonObject, handler_for(Operation::Refund)));
}

}  // namespace crmapi::api
