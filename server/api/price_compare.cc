// Procurement price comparison: the open work orders a purchase may serve, the price history kept from
// supplier answers, and a supplier offer put into a work order as a priced part line (no reserve, no
// purchase), once per operation token.
#include "api/price_compare.h"

#include <cmath>

#include "api/catalogue_numbers.h"
#include "api/orders_model.h"
#include "api/stock_routes.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"
#include "store/operation_tokens.h"

namespace crmapi::api {

namespace price_history {

// Scans the offers once, skipping analogs and keeping a pointer to the cheapest; on a tie the
// earlier offer stays, since only a strictly lower price replaces it. No row is written when every
// offer is an analog, the list is empty, or the normalised key of the query comes out empty; a
// missing provider is stored as an empty string.
void record_quote(store::Connection& db, const std::string& station_id, const std::string& query,
                  const nlohmann::json& offers, std::int64_t now) {
  const nlohmann::json* lowest = nullptr;
  for (const nlohmann::json& offer : offers) {
    if (offer.value("analog", false)) continue;
    if (!lowest || offer["priceKopecks"].get<std::int64_t>() < (*lowest)["priceKopecks"].get<std::int64_t>()) lowest = &offer;
  }
  std::string key = catalogue::number_key(query);
  if (!lowest || key.empty()) return;
  db.prepare(
        "INSERT INTO supplier_price_points (station_id, article_key, price_kopecks, provider, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5)")
      .bind(1, station_id)
      .bind(2, key)
      .bind(3, (*lowest)["priceKopecks"].get<std::int64_t>())
      .bind(4, lowest->value("provider", ""))
      .bind(5, now)
      .run();
}

}  // namespace price_history

namespace {

using nlohmann::json;

// Path prefix of the supplier routes; the work-order line route is built on it.
const std::string kSupplierBase = "/partner/native-crm/stock/supplier-api";
constexpr std::int64_t kMaxQuantity = 100'000;
// How many of the newest price points the history lists; the figures still cover every point.
constexpr int kHistoryPoints = 30;

// Work orders that are neither closed nor cancelled, with their client, car and VIN.
http::Response procurement_context(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // Newest order numbers come first, at most 500 rows; the client name and car label come from the
  // appointment, which the inner join requires.
  auto query = db.prepare(
      "SELECT o.id, o.number, o.status, a.vehicle_id, a.client_name, a.car_label, v.vin FROM work_orders o "
      "JOIN appointments a ON a.id = o.appointment_id LEFT JOIN vehicles v ON v.id = a.vehicle_id "
      "WHERE o.station_id = ?1 AND o.status NOT IN ('CLOSED', 'CANCELLED') ORDER BY o.number DESC LIMIT 500");
  query.bind(1, scope.station_id);
  json orders = json::array();
  while (query.step()) {
    // Vehicle id and VIN may be NULL (no car on the appointment, or a car without VIN) and come
    // out as JSON null rather than text.
    auto opt = [&](int column) { return query.is_null(column) ? json(nullptr) : json(query.text(column)); };
    orders.push_back({{"id", query.text(0)},  {"number", query.integer(1)}, {"status", query.text(2)},
                      {"vehicleId", opt(3)}, {"clientName", query.text(4)}, {"carLabel", query.text(5)},
                      {"vin", opt(6)}});
  }
  return http::json_reply(200, {{"orders", orders}});
}

// The last saved points of the article, oldest first, and the figures over all of them.
http::Response price_history_of(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // The search text comes from the query string, must be 3 to 100 characters, and is reduced to
  // the same article key that record_quote stores under.
  json given = {{"q", req.query_param("q").value_or("")}};
  http::FieldReader fields(given);
  auto q = fields.text("q", http::Presence::Required, 100, 3);
  if (!fields.ok()) return *fields.error();
  std::string key = catalogue::number_key(*q);
  // Both reads run in one transaction, so the listed points and the figures describe the same
  // rows.
  store::Transaction tx(db, store::TxMode::Deferred);
  json points = json::array();
  {
    // The inner query takes the 30 highest ids and the outer one puts them back in ascending
    // order: with ids 1..40 the reply holds 11..40, oldest first.
    auto query = db.prepare(
        "SELECT id, price_kopecks, provider, created_at FROM (SELECT * FROM supplier_price_points "
        "WHERE station_id = ?1 AND article_key = ?2 ORDER BY id DESC LIMIT ?3) ORDER BY id");
    query.bind(1, scope.station_id).bind(2, key).bind(3, kHistoryPoints);
    while (query.step()) {
      points.push_back({{"id", std::to_string(query.integer(0))}, {"priceKopecks", query.integer(1)},
                        {"provider", query.text(2)}, {"createdAt", core::iso_moscow(query.integer(3))}});
    }
  }
  json stats = {{"minimumKopecks", nullptr}, {"averageKopecks", nullptr}, {"maximumKopecks", nullptr}};
  {
    auto query = db.prepare(
        "SELECT MIN(price_kopecks), AVG(price_kopecks), MAX(price_kopecks), COUNT(*) FROM supplier_price_points "
        "WHERE station_id = ?1 AND article_key = ?2");
    query.bind(1, scope.station_id).bind(2, key);
    query.step();
    // With no points MIN and AVG are NULL, so the figures stay null; the average is rounded to the
    // nearest kopeck, e.g. 100 and 101 give 100.5 and then 101.
    if (query.integer(3) > 0) {
      stats = {{"minimumKopecks", query.integer(0)},
               {"averageKopecks", static_cast<std::int64_t>(std::llround(query.real(1)))},
               {"maximumKopecks", query.integer(2)}};
    }
    query.run();
  }
  tx.commit();
  return http::json_reply(200, {{"points", points}, {"stats", stats}});
}

// Rounds kopecks to the nearest rouble, halves away from zero: 12350 gives 124, 12349 gives 123.
std::int64_t whole_roubles(double kopecks) { return static_cast<std::int64_t>(std::llround(kopecks / 100.0)); }

// An offer as stored: its JSON plus the price, stock and pack size kept in their own columns.
struct QuotedOffer {
  json offer;
  std::int64_t price_kopecks;
  std::int64_t quantity_available;
  std::int64_t multiplicity;
};

// Finds the offer by its token only within this station and supplier connection, and only while
// expires_at has not passed (equal to now still counts); stored text that does not parse to a JSON
// object also gives nullopt.
std::optional<QuotedOffer> live_offer(store::Connection& db, const std::string& station_id, const std::string& connection_id,
                                      const std::string& token, std::int64_t now) {
  auto query = db.prepare(
      "SELECT offer, price_kopecks, quantity_available, multiplicity FROM supplier_offers "
      "WHERE token = ?1 AND station_id = ?2 AND connection_id = ?3 AND expires_at >= ?4");
  query.bind(1, token).bind(2, station_id).bind(3, connection_id).bind(4, now);
  if (!query.step()) return std::nullopt;
  QuotedOffer out{json::parse(query.text(0), nullptr, false), query.integer(1), query.integer(2), query.integer(3)};
  query.run();
  if (!out.offer.is_object()) return std::nullopt;
  return out;
}

store::OperationOutcome refuse(int status, const char* code) { return {status, {{"error", code}}}; }

// A stored offer as a part line of an open work order, priced with the markup in whole roubles.
http::Response add_work_order_line(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto token = fields.text("token", http::Presence::Required, 100, 8);
  auto order_id = fields.text("workOrderId", http::Presence::Required, 100, 1);
  auto connection_id = fields.text("connectionId", http::Presence::Required, 100, 1);
  auto offer_token = fields.text("offerToken", http::Presence::Required, 100, 1);
  auto quantity = fields.integer("quantity", http::Presence::Required, 1, kMaxQuantity);
  auto markup = fields.number("markupPercent", http::Presence::Required, 0, 300);
  if (!fields.ok()) return *fields.error();
  if (!store::is_valid_operation_token(*token)) return http::error_reply(400, "VALIDATION_ERROR", "token");
  // The body minus the token is the data handed to run_once; the token itself goes in as a
  // separate argument.
  json data = body;
  data.erase("token");
  store::OperationOutcome outcome = store::run_once(
      db, scope.station_id, *token, "work-order-line.from-offer", data, "TOKEN_REUSED", [&](store::Connection& db) {
        auto order = orders::editable_order(db, scope.station_id, *order_id);
        if (!order) {
          // A refusal from editable_order is passed on with its own status and its JSON body
          // parsed back.
          const http::Response& refusal = order.error();
          return store::OperationOutcome{static_cast<int>(refusal.status), json::parse(refusal.body, nullptr, false)};
        }
        std::int64_t now = core::now_ms();
        auto offer = live_offer(db, scope.station_id, *connection_id, *offer_token, now);
        if (!offer) return refuse(409, "OFFER_EXPIRED_OR_INVALID");
        // A pack size below 1 counts as 1; the quantity must be a whole number of packs and no
        // more than is available: with pack 4 and 50 available, 8 passes while 10 or 52 is
        // refused.
        std::int64_t pack = std::max<std::int64_t>(1, offer->multiplicity);
        if (*quantity % pack != 0 || *quantity > offer->quantity_available) {
          return refuse(409, "OFFER_INSUFFICIENT_OR_MULTIPLICITY");
        }
        // The sale price adds the markup before rounding, the cost is the bare price: 12345
        // kopecks at 20% give 14814 kopecks, so 148 roubles, with a cost of 123 roubles.
        std::int64_t price_rub = whole_roubles(static_cast<double>(offer->price_kopecks) * (100.0 + *markup) / 100.0);
        std::int64_t cost_rub = whole_roubles(static_cast<double>(offer->price_kopecks));
        // The title is brand, space, part number, then a dash and the name when a name is present;
        // it is cut to 300 bytes when stored.
        std::string title = offer->offer.value("brand", "") + " " + offer->offer.value("partnumber", "");
        std::string name = offer->offer.value("name", "");
        if (!name.empty()) title += " — " + name;
        std::int64_t sort = 0;
        {
          // The new line goes after the order's last one: its sort order is the current maximum
          // plus 1, or 0 when the order has no lines.
          auto next = db.prepare("SELECT COALESCE(MAX(sort_order), -1) + 1 FROM work_order_lines WHERE order_id = ?1");
          next.bind(1, order->id);
          next.step();
          sort = next.integer(0);
          next.run();
        }
        std::string line_id = core::new_uuid();
        db.prepare(
              "INSERT INTO work_order_lines (id, station_id, order_id, kind, title, quantity, price_rub, cost_rub, "
              "sort_order, created_at) VALUES (?1, ?2, ?3, 'PART', ?4, ?5, ?6, ?7, ?8, ?9)")
            .bind(1, line_id)
            .bind(2, scope.station_id)
            .bind(3, order->id)
            .bind(4, title.substr(0, 300))
            .bind(5, static_cast<double>(*quantity))
            .bind(6, price_rub)
            .bind(7, cost_rub)
            .bind(8, sort)
            .bind(9, now)
            .run();
        // The order's updated_at moves to the same time as the new line's created_at.
        db.prepare("UPDATE work_orders SET updated_at = ?2 WHERE id = ?1").bind(1, order->id).bind(2, now).run();
        return store::OperationOutcome{201, {{"repeated", false}, {"lineId", line_id}, {"workOrderId", order->id},
                                             {"priceRub", price_rub}, {"quantity", *quantity}}};
      });
  return http::json_reply(outcome.status, outcome.body);
}

}  // namespace

// All three routes need the Stock capability; the two reads take no body, and the line route takes
// a JSON object.
void register_price_compare_routes(http::Router& router, ApiContext& ctx) {
  router.get("/partner/native-crm/stock/procurement-context",
             station_route(ctx, http::Capability::Stock, Body::None, procurement_context));
  router.get("/partner/native-crm/stock/supplier-price-history",
             station_route(ctx, http::Capability::Stock, Body::None, price_history_of));
  router.post(kSupplierBase + "/work-order-lines",
              station_route(ctx, http::Capability::Stock, Body::JsonObject, add_work_order_line));
}

}  // namespace crmapi::api
