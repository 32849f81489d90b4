// Purchasing through supplier APIs: one sealed connection per directory supplier, search and
// comparison of offers (kept on the server for a while, bound to station and connection), stock items
// made from offers, and real orders placed once per order token.
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "api/orders_model.h"
#include "api/price_compare.h"
#include "api/stock_model.h"
#include "api/stock_routes.h"
#include "api/supplier_connections.h"
#include "api/supplier_adapter.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

namespace {

using nlohmann::json;
using suppliers::Failure;
using suppliers::SupplierError;

// Links the station's directory suppliers to outside supplier APIs through suppliers::adapter_for.
// Credentials are sealed with the configured supplier key on save and opened for each call by
// usable_connection; without a key, those routes answer 503. Search and compare store every offer
// they return in supplier_offers under a fresh token with an expiry, and item_from_offer and
// place_order accept only a token that matches the station and connection and has not expired.
// Supplier calls run outside transactions. place_order commits a SENDING row first, then calls the
// supplier, and creates a purchase order only when the supplier returns an order id.
const std::string kBase = "/partner/native-crm/stock/supplier-api";
// Caps the lines of one placed order; the 400 message spells out 50.
constexpr std::size_t kMaxLines = 50;
constexpr std::int64_t kMaxQuantity = 100'000;

http::Response not_configured() {
  return http::error_reply(503, "SUPPLIER_ENCRYPTION_NOT_CONFIGURED", "The server has no key for supplier credentials");
}
http::Response offer_invalid() { return http::error_reply(409, "OFFER_EXPIRED_OR_INVALID"); }

// RateLimited maps to 429; every other failure kind maps to 502.
int status_of(Failure kind) { return kind == Failure::RateLimited ? 429 : 502; }
// Unreachable falls out of the switch into the final return, as does any value the switch does not
// list.
const char* code_of(Failure kind) {
  switch (kind) {
    case Failure::RateLimited:
      return "SUPPLIER_API_RATE_LIMIT";
    case Failure::Rejected:
      return "SUPPLIER_REJECTED";
    case Failure::Uncertain:
      return "SUPPLIER_SUBMISSION_UNCERTAIN_CHECK_PROVIDER_ACCOUNT";
    case Failure::Unreachable:
      break;
  }
  return "SUPPLIER_UNAVAILABLE";
}
}  // namespace

// The status and code come from the failure kind, and the supplier's own message is sent as
// reason.
http::Response supplier_refusal(const SupplierError& error) {
  return http::json_reply(status_of(error.kind), {{"error", code_of(error.kind)}, {"reason", error.message}});
}

namespace {

// Treats an empty string the same as an absent field.
std::optional<std::string> nonempty(const std::optional<std::string>& text) {
  return text && !text->empty() ? text : std::nullopt;
}


}  // namespace

// read_connection reads these columns by position. Every query using them must alias
// supplier_connections as c and join suppliers as sp.
constexpr std::string_view kConnectionColumns =
    "c.id, c.provider, c.active, c.credentials_sealed, c.delivery_id, c.address_id, c.payment_id, c.requisite_id, "
    "c.contact_name, c.contact_phone, sp.id, sp.name, c.updated_at, c.last_price_at";

// Only fills the stored fields; connection.credentials is set later, by usable_connection.
StoredConnection read_connection(const store::Statement& row) {
  StoredConnection out;
  out.connection.id = row.text(0);
  out.connection.provider = row.text(1);
  out.active = row.integer(2) != 0;
  out.sealed = row.text(3);
  out.connection.delivery_id = row.opt_text(4);
  out.connection.address_id = row.opt_text(5);
  out.connection.payment_id = row.opt_text(6);
  out.connection.requisite_id = row.opt_text(7);
  out.contact_name = row.opt_text(8);
  out.contact_phone = row.opt_text(9);
  out.supplier_id = row.text(10);
  out.supplier_name = row.text(11);
  out.updated_at = row.integer(12);
  out.last_price_at = row.opt_integer(13);
  return out;
}

// The sealed credentials are never included. Absent optional fields become JSON null, and the
// supplier id appears both nested and as supplierId.
json connection_json(const StoredConnection& c) {
  auto opt = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
  return {{"id", c.connection.id},
          {"provider", c.connection.provider},
          {"active", c.active},
          {"supplier", {{"id", c.supplier_id}, {"name", c.supplier_name}}},
          {"deliveryId", opt(c.connection.delivery_id)},
          {"addressId", opt(c.connection.address_id)},
          {"paymentId", opt(c.connection.payment_id)},
          {"requisiteId", opt(c.connection.requisite_id)},
          {"contactName", opt(c.contact_name)},
          {"contactPhone", opt(c.contact_phone)},
          {"supplierId", c.supplier_id},
          {"updatedAt", core::iso_moscow(c.updated_at)},
          {"lastPriceAt", c.last_price_at ? json(core::iso_moscow(*c.last_price_at)) : json(nullptr)}};
}

// An id of another station reads as missing. Whether the connection is active is not checked here.
std::optional<StoredConnection> find_connection(store::Connection& db, const std::string& station_id, const std::string& id) {
  auto query = db.prepare("SELECT " + std::string(kConnectionColumns) +
                          " FROM supplier_connections c JOIN suppliers sp ON sp.id = c.supplier_id "
                          "WHERE c.id = ?1 AND c.station_id = ?2");
  query.bind(1, id).bind(2, station_id);
  if (!query.step()) return std::nullopt;
  StoredConnection out = read_connection(query);
  query.run();
  return out;
}

// Opens the credentials of an active connection for one supplier call.
kcrm::Result<StoredConnection, http::Response> usable_connection(const ApiContext& ctx, store::Connection& db,
                                                                 const std::string& station_id, const std::string& id) {
  using Refusal = kcrm::Failure<http::Response>;
  // Refusals come in this order: no key (503), not found (404), inactive (409), then unreadable
  // credentials (409) when opening fails or the text is not a JSON object.
  if (!ctx.settings().supplier_key) return Refusal{not_configured()};
  auto found = find_connection(db, station_id, id);
  if (!found) return Refusal{http::error_reply(404, "SUPPLIER_CONNECTION_NOT_FOUND")};
  if (!found->active) return Refusal{http::error_reply(409, "SUPPLIER_CONNECTION_INACTIVE")};
  auto opened = ctx.settings().supplier_key->open(found->sealed);
  json credentials = opened ? json::parse(*opened, nullptr, false) : json();
  if (!credentials.is_object()) {
    return Refusal{http::error_reply(409, "SUPPLIER_CREDENTIALS_UNREADABLE", "Save the connection again")};
  }
  found->connection.credentials = std::move(credentials);
  return std::move(*found);
}

namespace {

// JSON text columns are parsed leniently. Unparseable external ids and lines become empty arrays
// and an unparseable result becomes null, so one bad row does not fail the listing. Column indexes
// follow kOrderSelect.
json order_json(const store::Statement& row) {
  auto parsed = [](const std::string& text, json fallback) {
    json value = json::parse(text, nullptr, false);
    return value.is_discarded() ? fallback : value;
  };
  return {{"id", row.text(0)},
          {"status", row.text(1)},
          {"externalOrderIds", parsed(row.text(2), json::array())},
          {"purchaseOrderId", row.is_null(3) ? json(nullptr) : json(row.text(3))},
          {"workOrderId", row.is_null(4) ? json(nullptr) : json(row.text(4))},
          {"lines", parsed(row.text(5), json::array())},
          {"lastError", row.is_null(6) ? json(nullptr) : json(row.text(6))},
          {"result", row.is_null(7) ? json(nullptr) : parsed(row.text(7), json(nullptr))},
          {"createdAt", core::iso_moscow(row.integer(8))},
          {"connection",
           {{"id", row.text(9)}, {"provider", row.text(10)}, {"supplier", {{"id", row.text(11)}, {"name", row.text(12)}}}}}};
}

// Ends with a space so callers can append their WHERE clause directly.
constexpr std::string_view kOrderSelect =
    "SELECT o.id, o.status, o.external_order_ids, o.purchase_order_id, o.work_order_id, o.lines, o.last_error, "
    "o.result, o.created_at, c.id, c.provider, sp.id, sp.name FROM supplier_orders o "
    "JOIN supplier_connections c ON c.id = o.connection_id JOIN suppliers sp ON sp.id = c.supplier_id ";

// Reads all connections by supplier name and the 200 newest supplier orders. No key is needed and
// no supplier is called.
http::Response overview(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  store::Transaction tx(db, store::TxMode::Deferred);
  json connections = json::array();
  {
    auto query = db.prepare("SELECT " + std::string(kConnectionColumns) +
                            " FROM supplier_connections c JOIN suppliers sp ON sp.id = c.supplier_id "
                            "WHERE c.station_id = ?1 ORDER BY sp.name");
    query.bind(1, scope.station_id);
    while (query.step()) connections.push_back(connection_json(read_connection(query)));
  }
  json orders = json::array();
  {
    auto query = db.prepare(std::string(kOrderSelect) + "WHERE o.station_id = ?1 ORDER BY o.created_at DESC, o.rowid DESC LIMIT 200");
    query.bind(1, scope.station_id);
    while (query.step()) orders.push_back(order_json(query));
  }
  tx.commit();
  return http::json_reply(200, {{"connections", connections}, {"orders", orders}});
}

// PUT /connections/:supplierId: one connection per directory supplier; saving again replaces it.
http::Response save_connection(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  if (!ctx.settings().supplier_key) return not_configured();
  http::FieldReader fields(body);
  // Only these four provider codes are accepted; the credential fields needed depend on the
  // provider.
  auto provider = fields.code("provider", http::Presence::Required, {"ROSSKO", "AVTOTO", "AUTOPITER", "ZAP82"});
  auto key1 = fields.text("key1", http::Presence::Optional, 200);
  auto key2 = fields.text("key2", http::Presence::Optional, 200);
  auto user_id = fields.integer("userId", http::Presence::Optional, 1, 9'999'999'999);
  auto login = fields.text("login", http::Presence::Optional, 200);
  auto password = fields.text("password", http::Presence::Optional, 200);
  auto delivery = fields.text("deliveryId", http::Presence::Optional, 60);
  auto address = fields.text("addressId", http::Presence::Optional, 60);
  auto payment = fields.text("paymentId", http::Presence::Optional, 60);
  auto requisite = fields.text("requisiteId", http::Presence::Optional, 60);
  auto contact_name = fields.text("contactName", http::Presence::Optional, 160);
  auto contact_phone = fields.text("contactPhone", http::Presence::Optional, 30);
  auto active = fields.boolean("active", http::Presence::Optional);
  if (!fields.ok()) return *fields.error();

  json credentials;
  // ROSSKO needs key1 and key2; every other provider needs login and password. AVTOTO also needs
  // userId, which is added to the credentials only when it is given.
  if (*provider == "ROSSKO") {
    if (!nonempty(key1) || !nonempty(key2)) return http::error_reply(400, "VALIDATION_ERROR", "key1 and key2 are required");
    credentials = {{"key1", *key1}, {"key2", *key2}};
  } else {
    if (!nonempty(login) || !nonempty(password)) return http::error_reply(400, "VALIDATION_ERROR", "login and password are required");
    if (*provider == "AVTOTO" && !user_id) return http::error_reply(400, "VALIDATION_ERROR", "userId is required");
    credentials = {{"login", *login}, {"password", *password}};
    if (user_id) credentials["userId"] = *user_id;
  }
  // АвтоТО and Автопитер agree delivery and payment in the supplier's own cabinet.
  bool codes = *provider == "ROSSKO" || *provider == "ZAP82";
  // The credentials are sealed as their JSON text before the transaction opens.
  std::string sealed = ctx.settings().supplier_key->seal(credentials.dump());

  store::Transaction tx(db, store::TxMode::Immediate);
  {
    auto supplier = db.prepare("SELECT 1 FROM suppliers WHERE id = ?1 AND station_id = ?2");
    supplier.bind(1, req.params.at("supplierId")).bind(2, scope.station_id);
    if (!supplier.has_row()) return http::error_reply(404, "SUPPLIER_NOT_FOUND");
  }
  {
    // A connection keeps the provider it was created with; new keys replace only the credentials.
    auto existing = db.prepare("SELECT provider FROM supplier_connections WHERE station_id = ?1 AND supplier_id = ?2");
    existing.bind(1, scope.station_id).bind(2, req.params.at("supplierId"));
    if (existing.step() && existing.text(0) != *provider) return http::error_reply(409, "SUPPLIER_PROVIDER_LOCKED");
  }
  std::int64_t now = core::now_ms();
  // Upserts on (station_id, supplier_id). The new uuid is used only when no row exists; an update
  // keeps the old id and created_at. Delivery, address, payment and requisite are stored only for
  // ROSSKO and ZAP82 and set to null for the others, and active defaults to true.
  db.prepare(
        "INSERT INTO supplier_connections (id, station_id, supplier_id, provider, active, credentials_sealed, delivery_id, "
        "address_id, payment_id, requisite_id, contact_name, contact_phone, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?13) "
        "ON CONFLICT (station_id, supplier_id) DO UPDATE SET provider = excluded.provider, active = excluded.active, "
        "credentials_sealed = excluded.credentials_sealed, delivery_id = excluded.delivery_id, "
        "address_id = excluded.address_id, payment_id = excluded.payment_id, requisite_id = excluded.requisite_id, "
        "contact_name = excluded.contact_name, contact_phone = excluded.contact_phone, updated_at = excluded.updated_at")
      .bind(1, core::new_uuid())
      .bind(2, scope.station_id)
      .bind(3, req.params.at("supplierId"))
      .bind(4, *provider)
      .bind(5, active.value_or(true))
      .bind(6, sealed)
      .bind(7, codes ? nonempty(delivery) : std::nullopt)
      .bind(8, codes ? nonempty(address) : std::nullopt)
      .bind(9, codes ? nonempty(payment) : std::nullopt)
      .bind(10, codes ? nonempty(requisite) : std::nullopt)
      .bind(11, nonempty(contact_name))
      .bind(12, nonempty(contact_phone))
      .bind(13, now)
      .run();
  // Reads the row back by supplier, because after an update its id is the old one rather than the
  // uuid bound above.
  auto query = db.prepare("SELECT " + std::string(kConnectionColumns) +
                          " FROM supplier_connections c JOIN suppliers sp ON sp.id = c.supplier_id "
                          "WHERE c.station_id = ?1 AND c.supplier_id = ?2");
  query.bind(1, scope.station_id).bind(2, req.params.at("supplierId"));
  query.step();
  json out = {{"connection", connection_json(read_connection(query))}};
  query.run();
  tx.commit();
  return http::json_reply(200, out);
}

http::Response options(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // The adapter's answer is sent back unchanged; a supplier failure goes through supplier_refusal.
  auto connection = usable_connection(ctx, db, scope.station_id, req.params.at("id"));
  if (!connection) return connection.error();
  auto answer = suppliers::adapter_for(connection->connection.provider).options(connection->connection);
  if (!answer) return supplier_refusal(answer.error());
  return http::json_reply(200, *answer);
}

// Wraps q in a JSON object so FieldReader applies the same text checks as for a body field. A
// missing q is checked as an empty string.
kcrm::Result<std::string, http::Response> search_text(const http::Request& req) {
  json given = {{"q", req.query_param("q").value_or("")}};
  http::FieldReader fields(given);
  auto q = fields.text("q", http::Presence::Required, 100, 3);
  if (!fields.ok()) return kcrm::Failure<http::Response>{*fields.error()};
  return *q;
}

// Keeps the offers on the server and answers them with their tokens.
json keep_offers(const ApiContext& ctx, store::Connection& db, const std::string& station_id, const StoredConnection& c,
                 const std::vector<suppliers::Offer>& offers, std::int64_t now) {
  // Every offer of one call gets the same expiry: now plus offer_lifetime in milliseconds. For
  // example, a 15-minute lifetime gives now + 900000.
  std::int64_t expires = now + std::chrono::duration_cast<std::chrono::milliseconds>(ctx.settings().offer_lifetime).count();
  json out = json::array();
  // Each offer gets a new uuid token. The whole answer object is stored as JSON text, with price,
  // quantity and multiplicity also in their own columns for later checks.
  for (const suppliers::Offer& o : offers) {
    json offer = {{"token", core::new_uuid()},
                  {"connectionId", c.connection.id},
                  {"supplierName", c.supplier_name},
                  {"provider", c.connection.provider},
                  {"brand", o.brand},
                  {"partnumber", o.partnumber},
                  {"name", o.name},
                  {"condition", o.condition},
                  {"analog", o.analog},
                  {"stock", o.stock},
                  {"stockDescription", o.stock_description},
                  {"priceKopecks", o.price_kopecks},
                  {"deliveryDays", o.delivery_days},
                  {"quantityAvailable", o.quantity_available},
                  {"multiplicity", o.multiplicity}};
    db.prepare(
          "INSERT INTO supplier_offers (token, station_id, connection_id, offer, price_kopecks, quantity_available, "
          "multiplicity, expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bind(1, offer["token"].get<std::string>())
        .bind(2, station_id)
        .bind(3, c.connection.id)
        .bind(4, offer.dump())
        .bind(5, o.price_kopecks)
        .bind(6, o.quantity_available)
        .bind(7, o.multiplicity)
        .bind(8, expires)
        .run();
    out.push_back(std::move(offer));
  }
  // last_price_at is updated even when the supplier returned no offers.
  db.prepare("UPDATE supplier_connections SET last_price_at = ?2 WHERE id = ?1").bind(1, c.connection.id).bind(2, now).run();
  return out;
}

// Deletes expired offers of all stations, not only the caller's. It runs at the start of each
// write transaction in search and compare.
void forget_expired_offers(store::Connection& db, std::int64_t now) {
  db.prepare("DELETE FROM supplier_offers WHERE expires_at < ?1").bind(1, now).run();
}

http::Response search(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto q = search_text(req);
  if (!q) return q.error();
  // An absent connectionId is looked up as an empty id.
  auto connection = usable_connection(ctx, db, scope.station_id, req.query_param("connectionId").value_or(""));
  if (!connection) return connection.error();
  std::int64_t now = core::now_ms();
  // The supplier is asked outside any transaction.
  auto answer = suppliers::adapter_for(connection->connection.provider).search(connection->connection, *q, now);
  if (!answer) return supplier_refusal(answer.error());
  // Purging expired offers, storing the new ones and recording the quote happen in one Immediate
  // transaction after the supplier has answered.
  store::Transaction tx(db, store::TxMode::Immediate);
  forget_expired_offers(db, now);
  json offers = keep_offers(ctx, db, scope.station_id, *connection, *answer, now);
  price_history::record_quote(db, scope.station_id, *q, offers, now);
  tx.commit();
  return http::json_reply(200, {{"offers", offers}});
}

using SearchAnswer = kcrm::Result<std::vector<suppliers::Offer>, SupplierError>;

// Asks every connection at once; a connection that has not answered by the deadline counts as failed.
std::vector<std::optional<SearchAnswer>> search_all(const std::vector<StoredConnection>& connections, const std::string& q,
                                                    std::int64_t now) {
  // Shared is owned through shared_ptr by the waiter and by every thread, so it outlives this call
  // when a thread finishes after the deadline. answers[i] stays empty until thread i stores its
  // result.
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::optional<SearchAnswer>> answers;
    std::size_t left = 0;
  };
  auto shared = std::make_shared<Shared>();
  shared->answers.resize(connections.size());
  shared->left = connections.size();
  for (std::size_t i = 0; i < connections.size(); ++i) {
    // The lambda captures the connection and the query by value, so a thread never reads the
    // caller's vectors after search_all returns.
    std::thread([shared, i, connection = connections[i].connection, q, now] {
      SearchAnswer answer = suppliers::adapter_for(connection.provider).search(connection, q, now);
      std::lock_guard lock(shared->mutex);
      shared->answers[i] = std::move(answer);
      --shared->left;
      shared->done.notify_all();
    }).detach();
  }
  std::unique_lock lock(shared->mutex);
  // Waits at most kSupplierTimeout for all answers; the predicate covers spurious wakeups. The
  // answers are copied while the lock is still held, so a late thread only writes to the shared
  // copy.
  shared->done.wait_for(lock, suppliers::kSupplierTimeout, [&] { return shared->left == 0; });
  return shared->answers;
}

http::Response compare(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto q = search_text(req);
  if (!q) return q.error();
  // The key is checked after q, so an invalid query gets 400 even when no key is configured.
  if (!ctx.settings().supplier_key) return not_configured();
  std::vector<StoredConnection> connections;
  {
    // Ids are collected first and then opened one by one. A connection whose credentials cannot be
    // opened is dropped from the comparison without an entry in the summary.
    auto query = db.prepare("SELECT c.id FROM supplier_connections c JOIN suppliers sp ON sp.id = c.supplier_id "
                            "WHERE c.station_id = ?1 AND c.active = 1 ORDER BY sp.name");
    query.bind(1, scope.station_id);
    std::vector<std::string> ids;
    while (query.step()) ids.push_back(query.text(0));
    for (const std::string& id : ids) {
      auto usable = usable_connection(ctx, db, scope.station_id, id);
      if (usable) connections.push_back(std::move(*usable));
    }
  }
  std::int64_t now = core::now_ms();
  auto answers = search_all(connections, *q, now);
  json summary = json::array();
  json offers = json::array();
  store::Transaction tx(db, store::TxMode::Immediate);
  forget_expired_offers(db, now);
  for (std::size_t i = 0; i < connections.size(); ++i) {
    json entry = {{"connectionId", connections[i].connection.id},
                  {"provider", connections[i].connection.provider},
                  {"supplierName", connections[i].supplier_name}};
    // An empty answer means the connection timed out; an answer holding an error is a failure.
    // Rate limits get fixed text, other failures the supplier's message. Failed connections report
    // count 0 and add no offers.
    if (!answers[i]) {
      entry["error"] = "Поставщик не ответил вовремя";
      entry["count"] = 0;
    } else if (!*answers[i]) {
      entry["error"] = answers[i]->error().kind == Failure::RateLimited ? "Слишком много запросов к поставщику"
                                                                         : answers[i]->error().message;
      entry["count"] = 0;
    } else {
      json kept = keep_offers(ctx, db, scope.station_id, connections[i], answers[i]->value(), now);
      entry["error"] = "";
      entry["count"] = kept.size();
      for (json& offer : kept) offers.push_back(std::move(offer));
    }
    summary.push_back(std::move(entry));
  }
  price_history::record_quote(db, scope.station_id, *q, offers, now);
  tx.commit();
  // Sorted after the commit by price, then by delivery days; stable_sort keeps connection order
  // for ties. For example, (50000,3), (50000,1), (40000,5) sort as 40000/5, 50000/1, 50000/3.
  std::stable_sort(offers.begin(), offers.end(), [](const json& a, const json& b) {
    auto key = [](const json& o) { return std::make_pair(o["priceKopecks"].get<std::int64_t>(), o["deliveryDays"].get<int>()); };
    return key(a) < key(b);
  });
  return http::json_reply(200, {{"connections", summary}, {"offers", offers}});
}

// Price, available quantity and multiplicity come from their own columns; the offer JSON is used
// only for the descriptive fields.
struct StoredOffer {
  json offer;
  std::int64_t price_kopecks;
  std::int64_t quantity_available;
  std::int64_t multiplicity;
};

// An offer of this station and connection that has not expired.
std::optional<StoredOffer> find_offer(store::Connection& db, const std::string& station_id, const std::string& connection_id,
                                      const std::string& token, std::int64_t now) {
  // The token must match the station and the connection and must not be expired, so a token from
  // another connection reads as missing. The offer text is parsed leniently, and callers check
  // is_object.
  auto query = db.prepare(
      "SELECT offer, price_kopecks, quantity_available, multiplicity FROM supplier_offers "
      "WHERE token = ?1 AND station_id = ?2 AND connection_id = ?3 AND expires_at >= ?4");
  query.bind(1, token).bind(2, station_id).bind(3, connection_id).bind(4, now);
  if (!query.step()) return std::nullopt;
  StoredOffer out{json::parse(query.text(0), nullptr, false), query.integer(1), query.integer(2), query.integer(3)};
  query.run();
  return out;
}

// Converts kopecks to roubles, rounding half up for non-negative amounts: 12350 gives 124 and
// 12349 gives 123.
std::int64_t roubles(std::int64_t kopecks) { return (kopecks + 50) / 100; }

http::Response item_from_offer(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto connection_id = fields.text("connectionId", http::Presence::Required, 100, 1);
  auto token = fields.text("offerToken", http::Presence::Required, 100, 1);
  if (!fields.ok()) return *fields.error();
  store::Transaction tx(db, store::TxMode::Immediate);
  // The connection is only looked up: it is not checked for being active, its credentials are not
  // opened and no supplier is called.
  auto connection = find_connection(db, scope.station_id, *connection_id);
  if (!connection) return http::error_reply(404, "SUPPLIER_CONNECTION_NOT_FOUND");
  auto offer = find_offer(db, scope.station_id, *connection_id, *token, core::now_ms());
  if (!offer || !offer->offer.is_object()) return offer_invalid();
  std::string sku = offer->offer.value("partnumber", "");
  {
    // An item whose sku crm_fold-matches the offer's part number is returned with 200 and created
    // false, and nothing is inserted.
    auto existing = db.prepare("SELECT id, sku FROM stock_items WHERE station_id = ?1 AND crm_fold(sku) = crm_fold(?2) LIMIT 1");
    existing.bind(1, scope.station_id).bind(2, sku);
    if (existing.step()) {
      json item = {{"id", existing.text(0)}, {"sku", existing.text(1)}};
      existing.run();
      return http::json_reply(200, {{"item", item}, {"created", false}});
    }
  }
  std::string id = core::new_uuid();
  std::int64_t now = core::now_ms();
  std::string brand = offer->offer.value("brand", "");
  // The title is the name, brand and sku joined by spaces; only its first 300 bytes are stored.
  std::string title = offer->offer.value("name", "") + " " + brand + " " + sku;
  // The new item gets category OTHER, a sale price of 0, and the offer price rounded to roubles as
  // its purchase price.
  db.prepare(
        "INSERT INTO stock_items (id, station_id, sku, title, brand, category, purchase_rub, sale_rub, supplier_name, "
        "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'OTHER', ?6, 0, ?7, ?8, ?8)")
      .bind(1, id)
      .bind(2, scope.station_id)
      .bind(3, sku)
      .bind(4, title.substr(0, 300))
      .bind(5, brand)
      .bind(6, roubles(offer->price_kopecks))
      .bind(7, connection->supplier_name)
      .bind(8, now)
      .run();
  tx.commit();
  return http::json_reply(201, {{"item", {{"id", id}, {"sku", sku}}}, {"created", true}});
}

struct PlacementLine {
  std::string offer_token;
  std::string item_id;
  std::int64_t quantity;
};

// Keeps only id, status, external ids and purchase order id from the full order JSON.
json placement_answer(const store::Statement& row) {
  json order = order_json(row);
  return {{"id", order["id"]},
          {"status", order["status"]},
          {"externalOrderIds", order["externalOrderIds"]},
          {"purchaseOrderId", order["purchaseOrderId"]}};
}

// where is spliced into the SQL text as a column name; callers pass "o.id".
std::optional<json> read_order_answer(store::Connection& db, const std::string& station_id, const std::string& where,
                                      const std::string& value) {
  auto query = db.prepare(std::string(kOrderSelect) + "WHERE o.station_id = ?1 AND " + where + " = ?2");
  query.bind(1, station_id).bind(2, value);
  if (!query.step()) return std::nullopt;
  json out = placement_answer(query);
  query.run();
  return out;
}

// The purchase order in roubles for a placed supplier order; stock stays as it is until receipt.
std::string record_purchase(store::Connection& db, const std::string& station_id, const std::string& supplier_id,
                            const std::string& external_id, const std::optional<std::string>& work_order_id,
                            const json& lines, std::int64_t now) {
  // The number is API-<external id>; if the station already has it, -2, -3 and so on are tried.
  // For example, with API-777 and API-777-2 taken, the result is API-777-3.
  std::string number = "API-" + external_id;
  for (int n = 2;; ++n) {
    auto taken = db.prepare("SELECT 1 FROM purchase_orders WHERE station_id = ?1 AND number = ?2");
    taken.bind(1, station_id).bind(2, number);
    if (!taken.has_row()) break;
    number = "API-" + external_id + "-" + std::to_string(n);
  }
  // Lines come from the stored order lines: itemId, qty, and unitPriceKopecks rounded to whole
  // roubles.
  std::vector<stock::PurchaseLine> purchase;
  for (const json& line : lines) {
    purchase.push_back({line["itemId"].get<std::string>(), line["qty"].get<double>(),
                        roubles(line["unitPriceKopecks"].get<std::int64_t>())});
  }
  return stock::create_purchase_order(db, station_id, supplier_id, number, "SUPPLIER_API", work_order_id,
                                      "Заказ через API поставщика", purchase, now);
}

http::Response place_order(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto token = fields.text("token", http::Presence::Required, 100, 8);
  auto connection_id = fields.text("connectionId", http::Presence::Required, 100, 1);
  auto work_order_id = fields.text("workOrderId", http::Presence::Optional, 100);
  auto contact_name = fields.text("contactName", http::Presence::Required, 160, 1);
  auto contact_phone = fields.text("contactPhone", http::Presence::Required, 30, 1);
  auto partial = fields.boolean("partialDelivery", http::Presence::Optional);
  auto comment = fields.text("comment", http::Presence::Optional, 300);
  auto shipment_date = fields.text("shipmentDate", http::Presence::Optional, 10);
  if (!fields.ok()) return *fields.error();
  const json* lines_field = body.contains("lines") ? &body.at("lines") : nullptr;
  if (!lines_field || !lines_field->is_array() || lines_field->empty() || lines_field->size() > kMaxLines) {
    return http::error_reply(400, "VALIDATION_ERROR", "lines: one to 50 lines");
  }
  std::vector<PlacementLine> lines;
  for (const json& line : *lines_field) {
    if (!line.is_object()) return http::error_reply(400, "VALIDATION_ERROR", "lines: objects only");
    http::FieldReader reader(line);
    auto offer_token = reader.text("offerToken", http::Presence::Required, 100, 1);
    auto item_id = reader.text("itemId", http::Presence::Required, 100, 1);
    auto quantity = reader.integer("quantity", http::Presence::Required, 1, kMaxQuantity);
    if (!reader.ok()) return *reader.error();
    // At most one line per stock item is allowed; the same offer token may still appear on several
    // lines.
    for (const PlacementLine& seen : lines) {
      if (seen.item_id == *item_id) return http::error_reply(400, "VALIDATION_ERROR", "one line per stock item");
    }
    lines.push_back({*offer_token, *item_id, *quantity});
  }
  json data = body;
  data.erase("token");
  // The hash covers the body without its token. nlohmann objects keep their keys sorted, so the
  // key order in the request does not change it.
  const std::string request_hash = core::sha256_hex(data.dump());
  const std::string order_id = core::new_uuid();
  std::int64_t now = core::now_ms();

  // 1. Checks and the SENDING record, committed before the supplier hears of it.
  StoredConnection connection;
  json order_lines = json::array();
  {
    store::Transaction tx(db, store::TxMode::Immediate);
    {
      // A known token with the same hash is answered from the stored order with repeated true and
      // no new supplier call; a different hash gives TOKEN_REUSED.
      auto existing = db.prepare("SELECT id, request_hash FROM supplier_orders WHERE station_id = ?1 AND token = ?2");
      existing.bind(1, scope.station_id).bind(2, *token);
      if (existing.step()) {
        std::string id = existing.text(0);
        bool same = existing.text(1) == request_hash;
        existing.run();
        if (!same) return http::error_reply(409, "TOKEN_REUSED", "This order token was already used for another order");
        json answer = *read_order_answer(db, scope.station_id, "o.id", id);
        answer["repeated"] = true;
        return http::json_reply(200, answer);
      }
    }
    auto usable = usable_connection(ctx, db, scope.station_id, *connection_id);
    if (!usable) return usable.error();
    connection = std::move(*usable);
    const std::string& provider = connection.connection.provider;
    // ROSSKO and ZAP82 need a delivery chosen on the connection, and ROSSKO also needs a payment.
    if ((provider == "ROSSKO" || provider == "ZAP82") && !connection.connection.delivery_id) {
      return http::error_reply(409, "SELECT_PROVIDER_DELIVERY_FIRST");
    }
    if (provider == "ROSSKO" && !connection.connection.payment_id) {
      return http::error_reply(409, "SELECT_DELIVERY_AND_PAYMENT_FIRST");
    }
    // A work order, when one is given, must pass editable_order; its refusal is returned as it is.
    if (nonempty(work_order_id)) {
      auto order = orders::editable_order(db, scope.station_id, *work_order_id);
      if (!order) return order.error();
    }
    for (const PlacementLine& line : lines) {
      auto offer = find_offer(db, scope.station_id, connection.connection.id, line.offer_token, now);
      if (!offer || !offer->offer.is_object()) return offer_invalid();
      // The quantity must be a multiple of the offer's multiplicity and must not exceed what is
      // available. With multiplicity 4 and 10 available, 4 and 8 pass, while 6 and 12 are refused.
      if (line.quantity % offer->multiplicity != 0 || line.quantity > offer->quantity_available) {
        return http::error_reply(409, "OFFER_INSUFFICIENT_OR_MULTIPLICITY");
      }
      if (!stock::find_item(db, scope.station_id, line.item_id)) return http::error_reply(404, "STOCK_ITEM_NOT_FOUND");
      // These lines are a snapshot of the offers. They are stored with the order and are the only
      // source for the supplier request and for the purchase order, even if the offers expire
      // meanwhile.
      order_lines.push_back({{"brand", offer->offer.value("brand", "")},
                             {"partnumber", offer->offer.value("partnumber", "")},
                             {"stock", offer->offer.value("stock", "")},
                             {"qty", line.quantity},
                             {"unitPriceKopecks", offer->price_kopecks},
                             {"itemId", line.item_id}});
    }
    json request = {{"contactName", *contact_name},
                    {"contactPhone", *contact_phone},
                    {"partialDelivery", partial.value_or(true)},
                    {"comment", nonempty(comment) ? json(*comment) : json(nullptr)},
                    {"shipmentDate", nonempty(shipment_date) ? json(*shipment_date) : json(nullptr)}};
    // The SENDING row holds the token before the supplier is called, so a repeat with the same
    // token is answered from this row.
    db.prepare(
          "INSERT INTO supplier_orders (id, station_id, connection_id, token, request_hash, status, work_order_id, lines, "
          "request, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'SENDING', ?6, ?7, ?8, ?9, ?9)")
        .bind(1, order_id)
        .bind(2, scope.station_id)
        .bind(3, connection.connection.id)
        .bind(4, *token)
        .bind(5, request_hash)
        .bind(6, nonempty(work_order_id))
        .bind(7, order_lines.dump())
        .bind(8, request.dump())
        .bind(9, now)
        .run();
    tx.commit();
  }

  // 2. The supplier, outside any transaction.
  suppliers::OrderRequest request{order_id, {}, *contact_name, *contact_phone, partial.value_or(true), nonempty(comment),
                                  connection.connection.provider == "ZAP82" ? nonempty(shipment_date) : std::nullopt};
  for (const json& line : order_lines) {
    request.lines.push_back({line["brand"], line["partnumber"], line["stock"], line["qty"], line["unitPriceKopecks"]});
  }
  auto placed = suppliers::adapter_for(connection.connection.provider).place(connection.connection, request);

  // 3. The outcome. A refusal that left nothing at the supplier frees the token for another attempt.
  store::Transaction tx(db, store::TxMode::Immediate);
  std::int64_t done = core::now_ms();
  http::Response reply;
  // Only an answer carrying at least one external id creates a purchase order, named after the
  // first id. The row becomes SUBMITTED and the reply is 201.
  if (placed && !placed->external_ids.empty()) {
    std::string purchase = record_purchase(db, scope.station_id, connection.supplier_id, placed->external_ids.front(),
                                           nonempty(work_order_id), order_lines, done);
    db.prepare(
          "UPDATE supplier_orders SET status = 'SUBMITTED', external_order_ids = ?2, result = ?3, purchase_order_id = ?4, "
          "updated_at = ?5 WHERE id = ?1")
        .bind(1, order_id)
        .bind(2, json(placed->external_ids).dump())
        .bind(3, placed->raw.dump())
        .bind(4, purchase)
        .bind(5, done)
        .run();
    reply = http::json_reply(201, *read_order_answer(db, scope.station_id, "o.id", order_id));
  } else if (placed) {
    db.prepare("UPDATE supplier_orders SET status = 'UNKNOWN', result = ?2, last_error = ?3, updated_at = ?4 WHERE id = ?1")
        .bind(1, order_id)
        .bind(2, placed->raw.dump())
        .bind(3, "Поставщик принял заказ без номера")
        .bind(4, done)
        .run();
    reply = http::json_reply(502, {{"error", "NO_PROVIDER_ORDER_ID_VERIFY_MANUALLY"}, {"id", order_id}});
  } else if (placed.error().kind == Failure::Uncertain) {
    db.prepare("UPDATE supplier_orders SET status = 'UNKNOWN', last_error = ?2, updated_at = ?3 WHERE id = ?1")
        .bind(1, order_id)
        .bind(2, placed.error().message)
        .bind(3, done)
        .run();
    reply = http::json_reply(502, {{"error", code_of(Failure::Uncertain)}, {"reason", placed.error().message}, {"id", order_id}});
  } else if (placed.error().kind == Failure::Rejected) {
    db.prepare("UPDATE supplier_orders SET status = 'REJECTED', token = NULL, last_error = ?2, updated_at = ?3 WHERE id = ?1")
        .bind(1, order_id)
        .bind(2, placed.error().message)
        .bind(3, done)
        .run();
    reply = supplier_refusal(placed.error());
  } else {
    db.prepare("DELETE FROM supplier_orders WHERE id = ?1").bind(1, order_id).run();
    reply = supplier_refusal(placed.error());
  }
  tx.commit();
  return reply;
}

// Only SUBMITTED orders can be synced. sync_count is passed to the adapter as the round, and it is
// raised only after a successful status call; result is overwritten with {"orders": records}.
http::Response sync_order(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  std::string connection_id;
  std::vector<std::string> external_ids;
  int round = 0;
  {
    auto query = db.prepare(
        "SELECT connection_id, status, external_order_ids, sync_count FROM supplier_orders WHERE id = ?1 AND station_id = ?2");
    query.bind(1, req.params.at("id")).bind(2, scope.station_id);
    if (!query.step()) return http::error_reply(404, "SUPPLIER_ORDER_NOT_FOUND");
    connection_id = query.text(0);
    bool submitted = query.text(1) == "SUBMITTED";
    json ids = json::parse(query.text(2), nullptr, false);
    round = static_cast<int>(query.integer(3));
    query.run();
    if (!submitted) return http::error_reply(409, "SUPPLIER_ORDER_NOT_SUBMITTED");
    // External ids that are not a JSON array give an empty list to the adapter.
    if (ids.is_array()) {
      for (const json& id : ids) external_ids.push_back(id.get<std::string>());
    }
  }
  auto connection = usable_connection(ctx, db, scope.station_id, connection_id);
  if (!connection) return connection.error();
  auto records = suppliers::adapter_for(connection->connection.provider).status(connection->connection, external_ids, round);
  if (!records) return supplier_refusal(records.error());
  store::Transaction tx(db, store::TxMode::Immediate);
  db.prepare("UPDATE supplier_orders SET result = ?2, sync_count = sync_count + 1, updated_at = ?3 WHERE id = ?1")
      .bind(1, req.params.at("id"))
      .bind(2, json{{"orders", *records}}.dump())
      .bind(3, core::now_ms())
      .run();
  tx.commit();
  return http::json_reply(200, {{"orders", *records}});
}

}  // namespace

// Every route is station-scoped and needs the Stock capability; sync takes a JSON object body even
// though it reads none.
void register_supplier_api_routes(http::Router& router, ApiContext& ctx) {
  router.get(kBase, station_route(ctx, http::Capability::Stock, Body::None, overview));
  router.put(kBase + "/connections/:supplierId", station_route(ctx, http::Capability::Stock, Body::JsonObject, save_connection));
  router.get(kBase + "/connections/:id/options", station_route(ctx, http::Capability::Stock, Body::None, options));
  router.get(kBase + "/search", station_route(ctx, http::Capability::Stock, Body::None, search));
  router.get(kBase + "/compare", station_route(ctx, http::Capability::Stock, Body::None, compare));
  router.post(kBase + "/items/from-offer", station_route(ctx, http::Capability::Stock, Body::JsonObject, item_from_offer));
  router.post(kBase + "/orders", station_route(ctx, http::Capability::Stock, Body::JsonObject, place_order));
  router.post(kBase + "/orders/:id/sync", station_route(ctx, http::Capability::Stock, Body::JsonObject, sync_order));
}

}  // namespace crmapi::api
