// The station's side registers: typed records of ten kinds with their own fields, references to the
// station's own orders, payments, customers, leads and stock items, the status moves of each kind, a
// loyalty balance that never goes below zero, and a search over the own reference records. Nothing
// here reaches an outside system.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "api/settings_routes.h"
#include "api/registers_rules.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"
#include "store/operation_tokens.h"
#include "store/text_fold.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Upper bounds handed to the field readers; the counterparty limit uses kShortText doubled, 240.
constexpr std::size_t kShortText = 120;
constexpr std::size_t kLongText = 2000;
constexpr std::int64_t kMaxRub = 100'000'000;
constexpr std::int64_t kMaxPoints = 10'000'000;
constexpr std::int64_t kMaxMinutes = 100'000;
// The most records one lookup answer returns.
constexpr std::size_t kLookupLimit = 50;

// Common prefix of all five routes registered at the end of the file.
const std::string kBase = "/partner/native-crm/advanced";

// Wraps error_reply so the branches of read_draft can build a refusal in one call.
http::Response refused(int status, std::string_view code, std::string_view field) {
  return http::error_reply(status, code, field);
}

// What a kind's fields gave: the payload to keep and the columns that index it.
struct Draft {
  // Holds only the fields the branch copied in, plus "kind"; the JSON is dumped into the payload
  // column.
  json payload = json::object();
  // Human-readable label built by each kind from its fields and any referenced order, customer or
  // item.
  std::string title;
  // The optional ids fill indexed columns of module_records; a kind that does not set one stores
  // it unbound.
  std::optional<std::string> order_id;
  std::optional<std::string> customer_id;
  std::optional<std::string> item_id;
  std::optional<std::string> mark_code;
  // Signed: positive for ACCRUAL, negative for REDEEM, zero for every other kind, so summing the
  // column over LOYALTY records gives a balance.
  std::int64_t points = 0;
  std::optional<std::string> location_code;  // LOCATION: the cell the item moves to
};

using DraftResult = kcrm::Result<Draft, http::Response>;
using Refusal = kcrm::Failure<http::Response>;

struct OrderRef {
  std::int64_t number = 0;
  std::string status;
};

// Looks up an order only within the station, so an id belonging to another station reads as not
// found. The number goes into titles, and the status is checked by WARRANTY.
std::optional<OrderRef> station_order(store::Connection& db, const std::string& station, const std::string& id) {
  auto query = db.prepare("SELECT number, status FROM work_orders WHERE id = ?1 AND station_id = ?2");
  query.bind(1, id).bind(2, station);
  if (!query.step()) return std::nullopt;
  OrderRef out{query.integer(0), query.text(1)};
  query.run();
  return out;
}

// Also acts as the existence check for a customer of this station; the name is used in titles.
std::optional<std::string> station_customer_name(store::Connection& db, const std::string& station, const std::string& id) {
  auto query = db.prepare("SELECT name FROM customers WHERE id = ?1 AND station_id = ?2");
  query.bind(1, id).bind(2, station);
  if (!query.step()) return std::nullopt;
  std::string name = query.text(0);
  query.run();
  return name;
}

bool station_lead(store::Connection& db, const std::string& station, const std::string& id) {
  auto query = db.prepare("SELECT 1 FROM leads WHERE id = ?1 AND station_id = ?2");
  query.bind(1, id).bind(2, station);
  return query.has_row();
}

// The SKU both proves the stock item belongs to the station and starts the MARKING and LOCATION
// titles.
std::optional<std::string> station_item_sku(store::Connection& db, const std::string& station, const std::string& id) {
  auto query = db.prepare("SELECT sku FROM stock_items WHERE id = ?1 AND station_id = ?2");
  query.bind(1, id).bind(2, station);
  if (!query.step()) return std::nullopt;
  std::string sku = query.text(0);
  query.run();
  return sku;
}

// Sums the signed points of the customer's LOYALTY records; COALESCE turns "no records" into 0, so
// a new customer's balance is 0 and never a NULL read.
std::int64_t loyalty_balance(store::Connection& db, const std::string& station, const std::string& customer) {
  auto query = db.prepare(
      "SELECT COALESCE(SUM(points), 0) FROM module_records WHERE station_id = ?1 AND kind = 'LOYALTY' AND customer_id = ?2");
  query.bind(1, station).bind(2, customer);
  query.step();
  std::int64_t balance = query.integer(0);
  query.run();
  return balance;
}

// Formats whole rubles for titles, for example 1500 becomes "1500 ₽".
std::string rub_text(std::int64_t rub) { return std::to_string(rub) + " ₽"; }

// Reads the fields of one kind in their listed order; the first problem answers.
DraftResult read_draft(const std::string& kind, const json& body, store::Connection& db, const std::string& station) {
  // FieldReader keeps the first error it meets, so each branch reads all its fields and then
  // checks ok() once.
  http::FieldReader fields(body);
  Draft draft;
  // Copies a field into the payload only if it was given; for required fields that passed ok() it
  // is always present.
  auto keep = [&](const char* key, const auto& value) {
    if (value) draft.payload[key] = *value;
  };
  // Turns the reader's stored error into a DraftResult failure.
  auto fail = [&]() -> DraftResult { return Refusal{*fields.error()}; };

  // is_register_kind in create_record limits kind to the ten listed kinds, and the nine named
  // branches cover all but LOCATION, so only LOCATION reaches the final else.
  if (kind == "VIN_REFERENCE") {
    auto vin = fields.text("vin", http::Presence::Required, 17, 1);
    auto brand = fields.text("brand", http::Presence::Required, kShortText, 1);
    auto article = fields.text("article", http::Presence::Required, kShortText, 1);
    auto oem = fields.text("oem", http::Presence::Required, kShortText, 1);
    if (!fields.ok()) return fail();
    // The reader has only checked the VIN's length bounds; is_valid_vin also checks the allowed
    // characters.
    if (!is_valid_vin(*vin)) return Refusal{refused(400, "INVALID_VIN", "vin")};
    std::string upper = *vin;
    // is_valid_vin accepts either case, and storing the upper-case form keeps equal VINs identical
    // in the payload and in lookups.
    std::ranges::transform(upper, upper.begin(), [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    draft.payload["vin"] = upper;
    keep("brand", brand);
    keep("article", article);
    keep("oem", oem);
    draft.title = *brand + " " + *article + " · OEM " + *oem;
  } else if (kind == "LABOR_NORM") {
    auto make = fields.text("make", http::Presence::Required, kShortText, 1);
    auto model = fields.text("model", http::Presence::Required, kShortText, 1);
    auto job = fields.text("job", http::Presence::Required, kShortText, 1);
    // Minutes may be 0; the value also ends the title, for example make, model, job and "90 мин".
    auto minutes = fields.integer("minutes", http::Presence::Required, 0, kMaxMinutes);
    if (!fields.ok()) return fail();
    keep("make", make);
    keep("model", model);
    keep("job", job);
    keep("minutes", minutes);
    draft.title = *make + " " + *model + " · " + *job + " · " + std::to_string(*minutes) + " мин";
  } else if (kind == "FISCAL_PREP") {
    auto order_id = fields.text("orderId", http::Presence::Required, 64, 1);
    auto payment_id = fields.text("paymentId", http::Presence::Required, 64, 1);
    auto amount = fields.integer("amountRub", http::Presence::Required, 0, kMaxRub);
    auto operation = fields.code("fiscalOperation", http::Presence::Required, {"SALE", "REFUND"});
    if (!fields.ok()) return fail();
    auto order = station_order(db, station, *order_id);
    if (!order) return Refusal{refused(400, "ORDER_NOT_FOUND", "orderId")};
    // The payment must belong to the same order and station, so a payment id from another order is
    // PAYMENT_NOT_FOUND.
    auto query = db.prepare("SELECT amount_rub FROM work_order_payments WHERE id = ?1 AND order_id = ?2 AND station_id = ?3");
    query.bind(1, *payment_id).bind(2, *order_id).bind(3, station);
    if (!query.step()) return Refusal{refused(400, "PAYMENT_NOT_FOUND", "paymentId")};
    std::int64_t paid = query.integer(0);
    query.run();
    // The amount may equal the payment but not exceed it: with 5000 paid, 5000 passes and 5001 is
    // refused with 409.
    if (*amount > paid) return Refusal{refused(409, "FISCAL_AMOUNT_EXCEEDS_PAYMENT", "amountRub")};
    keep("orderId", order_id);
    keep("paymentId", payment_id);
    keep("amountRub", amount);
    keep("fiscalOperation", operation);
    draft.order_id = order_id;
    // The title's prefix depends on the operation, SALE or REFUND, followed by the order number
    // and the amount.
    draft.title = std::string(*operation == "SALE" ? "Черновик прихода" : "Черновик возврата") + " · заказ-наряд № " +
                  std::to_string(order->number) + " · " + rub_text(*amount);
  } else if (kind == "COMMUNICATION") {
    // Both links are optional, and an empty string counts as not given.
    auto customer_id = fields.text("customerId", http::Presence::Optional, 64);
    auto lead_id = fields.text("leadId", http::Presence::Optional, 64);
    auto channel = fields.code("channel", http::Presence::Required, {"PHONE", "EMAIL", "MAX", "TELEGRAM", "WHATSAPP"});
    auto direction = fields.code("direction", http::Presence::Required, {"INBOUND", "OUTBOUND"});
    auto summary = fields.text("summary", http::Presence::Required, kLongText, 1);
    if (!fields.ok()) return fail();
    std::string who;
    // Only a customer link fills the indexed customer_id column and adds the name to the title; a
    // lead link is checked and kept in the payload only.
    if (customer_id && !customer_id->empty()) {
      auto name = station_customer_name(db, station, *customer_id);
      if (!name) return Refusal{refused(400, "CUSTOMER_NOT_FOUND", "customerId")};
      draft.customer_id = customer_id;
      draft.payload["customerId"] = *customer_id;
      who = " · " + *name;
    }
    if (lead_id && !lead_id->empty()) {
      if (!station_lead(db, station, *lead_id)) return Refusal{refused(400, "LEAD_NOT_FOUND", "leadId")};
      draft.payload["leadId"] = *lead_id;
    }
    keep("channel", channel);
    keep("direction", direction);
    keep("summary", summary);
    // The title is the channel code plus a direction word and, if a customer was linked, " · " and
    // their name.
    draft.title = *channel + (*direction == "INBOUND" ? " · входящее" : " · исходящее") + who;
  } else if (kind == "DIAGNOSTIC") {
    auto order_id = fields.text("orderId", http::Presence::Required, 64, 1);
    auto category = fields.text("category", http::Presence::Required, kShortText, 1);
    auto finding = fields.text("finding", http::Presence::Required, kLongText, 1);
    auto severity = fields.code("severity", http::Presence::Required, {"OK", "NOTE", "URGENT"});
    if (!fields.ok()) return fail();
    auto order = station_order(db, station, *order_id);
    if (!order) return Refusal{refused(400, "ORDER_NOT_FOUND", "orderId")};
    keep("orderId", order_id);
    keep("category", category);
    keep("finding", finding);
    keep("severity", severity);
    draft.order_id = order_id;
    draft.title = "Заказ-наряд № " + std::to_string(order->number) + " · " + *category + ": " + *finding;
  } else if (kind == "WARRANTY") {
    auto order_id = fields.text("orderId", http::Presence::Required, 64, 1);
    auto reason = fields.text("reason", http::Presence::Required, kLongText, 1);
    if (!fields.ok()) return fail();
    // A warranty claim can only be opened against a closed order of this station; an open order
    // answers 409 rather than 400.
    auto order = station_order(db, station, *order_id);
    if (!order) return Refusal{refused(400, "ORDER_NOT_FOUND", "orderId")};
    if (order->status != "CLOSED") return Refusal{refused(409, "ORDER_NOT_CLOSED", "orderId")};
    keep("orderId", order_id);
    keep("reason", reason);
    draft.order_id = order_id;
    draft.title = "Рекламация · заказ-наряд № " + std::to_string(order->number);
  } else if (kind == "LOYALTY") {
    auto customer_id = fields.text("customerId", http::Presence::Required, 64, 1);
    auto operation = fields.code("operation", http::Presence::Required, {"ACCRUAL", "REDEEM"});
    // Points start at 1, so an operation never carries zero; the sign comes only from the
    // operation.
    auto points = fields.integer("points", http::Presence::Required, 1, kMaxPoints);
    auto reason = fields.text("reason", http::Presence::Required, kLongText, 1);
    if (!fields.ok()) return fail();
    auto name = station_customer_name(db, station, *customer_id);
    if (!name) return Refusal{refused(400, "CUSTOMER_NOT_FOUND", "customerId")};
    keep("customerId", customer_id);
    keep("operation", operation);
    keep("points", points);
    keep("reason", reason);
    draft.customer_id = customer_id;
    // For example, a REDEEM of 40 stores -40 in draft.points, which insert_record checks against
    // the current balance.
    draft.points = *operation == "REDEEM" ? -*points : *points;
    draft.title = std::string(*operation == "REDEEM" ? "Списание " : "Начисление ") + std::to_string(*points) +
                  " баллов · " + *name;
  } else if (kind == "DOCUMENT") {
    auto doc_type = fields.code("docType", http::Presence::Required, {"UPD", "ACT", "INVOICE"});
    auto number = fields.text("number", http::Presence::Required, 60, 1);
    auto counterparty = fields.text("counterparty", http::Presence::Required, kShortText * 2, 1);
    auto amount = fields.integer("amountRub", http::Presence::Required, 0, kMaxRub);
    if (!fields.ok()) return fail();
    keep("docType", doc_type);
    keep("number", number);
    keep("counterparty", counterparty);
    keep("amountRub", amount);
    // Maps the three allowed codes to the title's document label; INVOICE is the remaining case.
    const char* label = *doc_type == "UPD" ? "УПД" : *doc_type == "ACT" ? "Акт" : "Счёт";
    draft.title = std::string(label) + " № " + *number + " · " + *counterparty + " · " + rub_text(*amount);
  } else if (kind == "MARKING") {
    auto item_id = fields.text("itemId", http::Presence::Required, 64, 1);
    auto mark_code = fields.text("markCode", http::Presence::Required, 200, 1);
    auto group = fields.text("productGroup", http::Presence::Required, kShortText, 1);
    if (!fields.ok()) return fail();
    // The mark code's uniqueness is not checked here but in insert_record, inside the caller's
    // transaction.
    auto sku = station_item_sku(db, station, *item_id);
    if (!sku) return Refusal{refused(400, "STOCK_ITEM_NOT_FOUND", "itemId")};
    keep("itemId", item_id);
    keep("markCode", mark_code);
    keep("productGroup", group);
    draft.item_id = item_id;
    draft.mark_code = mark_code;
    draft.title = *sku + " · " + *mark_code;
  } else {  // LOCATION
    auto item_id = fields.text("itemId", http::Presence::Required, 64, 1);
    auto cell = fields.text("locationCode", http::Presence::Required, 40, 1);
    if (!fields.ok()) return fail();
    auto sku = station_item_sku(db, station, *item_id);
    if (!sku) return Refusal{refused(400, "STOCK_ITEM_NOT_FOUND", "itemId")};
    keep("itemId", item_id);
    keep("locationCode", cell);
    draft.item_id = item_id;
    draft.location_code = cell;
    draft.title = *sku + " → " + *cell;
  }
  // Written last so that no kind's fields can replace it.
  draft.payload["kind"] = kind;
  return draft;
}

json record_json(const store::Statement& row) {
  // Parsed without exceptions; a payload that is not a JSON object is answered as an empty object
  // instead of failing the list.
  json payload = json::parse(row.text(4), nullptr, false);
  return {{"id", row.text(0)},
          {"kind", row.text(1)},
          {"title", row.text(2)},
          {"status", row.text(3)},
          {"payload", payload.is_object() ? payload : json::object()},
          {"createdAt", core::iso_moscow(row.integer(5))}};
}

// Column order that record_json reads by index: 0 id through 5 created_at.
constexpr std::string_view kRecordColumns = "id, kind, title, status, payload, created_at";

// The row is not checked for presence; callers use it right after inserting or updating that
// record in the same transaction.
json load_record(store::Connection& db, const std::string& station, const std::string& id) {
  auto query = db.prepare("SELECT " + std::string(kRecordColumns) + " FROM module_records WHERE id = ?1 AND station_id = ?2");
  query.bind(1, id).bind(2, station);
  query.step();
  json out = record_json(query);
  query.run();
  return out;
}

// Stores a read draft; LOYALTY keeps the balance at zero or above, MARKING each code once, LOCATION
// moves the item's cell.
store::OperationOutcome insert_record(store::Connection& db, const std::string& station, const std::string& kind,
                                      Draft draft) {
  // Only a negative change with a customer is checked: with a balance of 30, redeeming 30 leaves 0
  // and passes, while redeeming 50 would give -20 and answers 409.
  if (draft.points < 0 && draft.customer_id && loyalty_balance(db, station, *draft.customer_id) + draft.points < 0) {
    return {409, {{"error", "LOYALTY_BALANCE_TOO_LOW"}}};
  }
  // Only MARKING sets mark_code, so the check spans every record of the station that stores a
  // code, and a code already stored answers 409.
  if (draft.mark_code) {
    auto query = db.prepare("SELECT 1 FROM module_records WHERE station_id = ?1 AND mark_code = ?2");
    query.bind(1, station).bind(2, *draft.mark_code);
    if (query.has_row()) return {409, {{"error", "MARK_CODE_EXISTS"}}};
  }
  std::int64_t now = core::now_ms();
  // The stock item's cell is updated before the record is inserted; both writes run in the
  // caller's transaction, so they commit together or not at all.
  if (draft.location_code) {
    db.prepare("UPDATE stock_items SET location_code = ?3, updated_at = ?4 WHERE id = ?1 AND station_id = ?2")
        .bind(1, *draft.item_id).bind(2, station).bind(3, *draft.location_code).bind(4, now)
        .run();
  }
  std::string id = core::new_uuid();
  // created_at and updated_at both bind parameter 12, so a new record starts with equal times; its
  // status comes from initial_register_status.
  db.prepare(
        "INSERT INTO module_records (id, station_id, kind, title, status, payload, order_id, customer_id, item_id, "
        "points, mark_code, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?12)")
      .bind(1, id).bind(2, station).bind(3, kind).bind(4, draft.title)
      .bind(5, std::string(initial_register_status(kind))).bind(6, draft.payload.dump())
      .bind(7, draft.order_id).bind(8, draft.customer_id).bind(9, draft.item_id).bind(10, draft.points)
      .bind(11, draft.mark_code).bind(12, now)
      .run();
  // The answer is the record read back from the table, so it has the same shape as the list
  // entries.
  return {201, {{"item", load_record(db, station, id)}}};
}

http::Response list_records(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  json items = json::array();
  // rowid breaks ties between records created in the same millisecond, so the later insert is
  // listed first.
  auto query = db.prepare("SELECT " + std::string(kRecordColumns) +
                          " FROM module_records WHERE station_id = ?1 ORDER BY created_at DESC, rowid DESC");
  query.bind(1, scope.station_id);
  while (query.step()) items.push_back(record_json(query));
  return http::json_reply(200, {{"items", items}});
}

http::Response create_record(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader head(body);
  // The kind is read on its own first because read_draft needs it to pick which fields to read.
  auto kind = head.text("kind", http::Presence::Required, 20, 1);
  if (!head.ok()) return *head.error();
  if (!is_register_kind(*kind)) return http::error_reply(400, "UNKNOWN_KIND", "kind");
  const std::string& station = scope.station_id;

  // LOYALTY goes through run_once; every other kind uses a plain immediate transaction further
  // down.
  if (*kind == "LOYALTY") {
    // A loyalty operation runs once per token; a replay answers the first outcome.
    http::FieldReader tokens(body);
    auto token = tokens.text("token", http::Presence::Required, 100, 1);
    if (!tokens.ok()) return *tokens.error();
    // Beyond the reader's 1 to 100 characters, the token must pass the format check of the
    // operation-token store.
    if (!store::is_valid_operation_token(*token)) return http::error_reply(400, "VALIDATION_ERROR", "token");
    // The token is removed from the copy handed to run_once as the operation's data, while
    // read_draft still reads the full body.
    json data = body;
    data.erase("token");
    store::OperationOutcome outcome =
        store::run_once(db, station, *token, "advanced-loyalty", data, "TOKEN_REUSED", [&](store::Connection& conn) {
          auto draft = read_draft(*kind, body, conn, station);
          // read_draft's refusal is an http::Response; its body is parsed back into JSON so it can
          // be stored and returned as an operation outcome.
          if (!draft) return store::OperationOutcome{draft.error().status, json::parse(draft.error().body, nullptr, false)};
          // The token is stored in the payload; lookup skips this key so tokens are not searched.
          draft->payload["token"] = *token;
          return insert_record(conn, station, *kind, std::move(*draft));
        });
    return http::json_reply(outcome.status, outcome.body);
  }

  // An immediate transaction covers the reference checks in read_draft and the checks and writes
  // in insert_record, so the balance and mark-code checks see the same state the insert writes
  // into.
  store::Transaction tx(db, store::TxMode::Immediate);
  auto draft = read_draft(*kind, body, db, station);
  if (!draft) return draft.error();
  store::OperationOutcome outcome = insert_record(db, station, *kind, std::move(*draft));
  // Any refusal from insert_record returns before commit, so nothing from this request is
  // committed.
  if (outcome.status >= 300) return http::json_reply(outcome.status, outcome.body);
  tx.commit();
  return http::json_reply(outcome.status, outcome.body);
}

http::Response move_record(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  // The reader accepts only these target codes; register_move_allowed then decides whether this
  // record's kind and current status allow the move.
  auto status = fields.code("status", http::Presence::Required,
                            {"RESOLVED", "IN_REVIEW", "APPROVED", "REJECTED", "CLOSED", "READY_INTERNAL"});
  if (!fields.ok()) return *fields.error();
  const std::string& id = req.params.at("id");
  // Reading the current status and updating it in one immediate transaction keeps the check and
  // the write on the same state.
  store::Transaction tx(db, store::TxMode::Immediate);
  std::string kind;
  std::string from;
  {
    auto query = db.prepare("SELECT kind, status FROM module_records WHERE id = ?1 AND station_id = ?2");
    query.bind(1, id).bind(2, scope.station_id);
    // A record of another station answers 404, like one that does not exist.
    if (!query.step()) return http::error_reply(404, "RECORD_NOT_FOUND");
    kind = query.text(0);
    from = query.text(1);
    query.run();
  }
  if (!register_move_allowed(kind, from, *status)) return http::error_reply(409, "STATUS_TRANSITION_NOT_ALLOWED");
  db.prepare("UPDATE module_records SET status = ?3, updated_at = ?4 WHERE id = ?1 AND station_id = ?2")
      .bind(1, id).bind(2, scope.station_id).bind(3, *status).bind(4, core::now_ms())
      .run();
  // The record is read back before commit, so the answer shows the new status and updated state.
  json out = load_record(db, scope.station_id, id);
  tx.commit();
  return http::json_reply(200, {{"item", out}});
}

http::Response balance(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  const std::string& customer = req.params.at("customerId");
  // The customer check and the sum run in one deferred transaction; a customer with no LOYALTY
  // records answers a balance of 0.
  store::Transaction tx(db, store::TxMode::Deferred);
  if (!station_customer_name(db, scope.station_id, customer)) return http::error_reply(404, "CUSTOMER_NOT_FOUND");
  std::int64_t points = loyalty_balance(db, scope.station_id, customer);
  tx.commit();
  return http::json_reply(200, {{"customerId", customer}, {"balance", points}});
}

// Own reference records of one kind whose field values hold the query, newest first.
http::Response lookup(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // The query parameters are put into a JSON object so the same FieldReader rules apply; a missing
  // parameter becomes an empty string and fails the required checks.
  json given = {{"kind", req.query_param("kind").value_or("")}, {"q", req.query_param("q").value_or("")}};
  http::FieldReader fields(given);
  auto kind = fields.code("kind", http::Presence::Required, {"VIN_REFERENCE", "LABOR_NORM"});
  // At least 2 characters, so a single character cannot match nearly every record.
  auto q = fields.text("q", http::Presence::Required, 100, 2);
  if (!fields.ok()) return *fields.error();
  // The needle and each payload value are both folded by fold_text before comparing, so the match
  // follows whatever folding it applies.
  std::string needle = store::fold_text(*q);
  json items = json::array();
  auto query = db.prepare("SELECT " + std::string(kRecordColumns) +
                          " FROM module_records WHERE station_id = ?1 AND kind = ?2 ORDER BY created_at DESC, rowid DESC");
  query.bind(1, scope.station_id).bind(2, *kind);
  // Matching happens here rather than in SQL, so the scan walks the kind's records newest first
  // and stops once 50 matches are collected or the rows run out.
  while (items.size() < kLookupLimit && query.step()) {
    json record = record_json(query);
    bool found = false;
    for (const auto& [key, value] : record["payload"].items()) {
      if (key == "kind" || key == "token") continue;
      // Non-string values are compared in their JSON text, so minutes of 90 match a query of "90".
      std::string text = value.is_string() ? value.get<std::string>() : value.dump();
      if (store::fold_text(text).find(needle) != std::string::npos) found = true;
    }
    if (found) items.push_back(std::move(record));
  }
  return http::json_reply(200, {{"items", items}});
}

}  // namespace

// All five routes require CalendarSetup; GET and POST share the base path, and status moves go
// through PATCH on the record's id.
void register_register_routes(http::Router& router, ApiContext& ctx) {
  using http::Capability;
  // The registers are station settings: the owner and the delegated manager keep them.
  router.get(kBase, station_route(ctx, Capability::CalendarSetup, Body::None, list_records));
  router.post(kBase, station_route(ctx, Capability::CalendarSetup, Body::JsonObject, create_record));
  router.get(kBase + "/lookup", station_route(ctx, Capability::CalendarSetup, Body::None, lookup));
  router.get(kBase + "/loyalty/balance/:customerId", station_route(ctx, Capability::CalendarSetup, Body::None, balance));
  router.patch(kBase + "/:id/status", station_route(ctx, Capability::CalendarSetup, Body::JsonObject, move_record));
}

}  // namespace crmapi::api
