// The global search of the top bar over the station's customers, vehicles, work orders and stock.
#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "core/text.h"
#include "store/search_terms.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// At most this many rows of each kind, so a reply holds up to 24 items, in a fixed order:
// customers, then vehicles, then orders, then stock.
constexpr int kPerKind = 6;
// A byte limit on the trimmed query. A longer query, like one under two characters, gets status
// 200 with an empty item list rather than an error.
constexpr std::size_t kMaxQueryBytes = 200;

// Maps a work order status code to its display label; any unknown code is shown as it stands.
std::string_view order_status_label(std::string_view status) {
  if (status == "OPEN") return "Открыт";
  if (status == "IN_PROGRESS") return "В работе";
  if (status == "READY") return "Готов к выдаче";
  if (status == "CLOSED") return "Закрыт";
  if (status == "CANCELLED") return "Отменён";
  return status;
}

// Joins the non-empty parts with " · ", so {"a", "", "b"} gives "a · b" and all-empty input gives
// "".
std::string join_nonempty(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += " · ";
    out += part;
  }
  return out;
}

using core::trim;
using core::utf8_length;

// The digits of "№ 1024", "#1024" or "1024" when the query looks like an order number, else empty.
std::string order_number(std::string_view query) {
  // Each prefix is checked once, in this order, so "№ 1024" and "#1024" both lose their marker.
  // The comparison works for the multi-byte "№" because substr and size both count bytes.
  for (std::string_view prefix : {std::string_view("№"), std::string_view("#")}) {
    if (query.substr(0, prefix.size()) == prefix) query.remove_prefix(prefix.size());
  }
  std::string number = trim(query);
  // Accepts one to 12 digits. "№ 1024" gives "1024", while "12-34" or an empty remainder gives "",
  // which turns off the order-number branch of the work order query.
  bool all_digits = !number.empty() && number.size() <= 12;
  for (char c : number) {
    if (c < '0' || c > '9') all_digits = false;
  }
  return all_digits ? number : std::string();
}

http::Response search(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  std::string query = trim(req.query_param("q").value_or(""));
  json items = json::array();
  // The lower bound uses utf8_length and the upper bound counts bytes, so the two limits measure
  // different units.
  if (utf8_length(query) < 2 || query.size() > kMaxQueryBytes) return http::json_reply(200, {{"items", items}});
  store::SearchTerms terms = store::search_terms(query);
  std::string order_digits = order_number(query);
  const std::string& station = scope.station_id;

  {
    // Matches the folded name against the LIKE pattern, with backslash as the escape character. It
    // also matches the phone's digits when the query yields a phone pattern. The correlated
    // subquery counts the customer's vehicles for the detail line.
    auto rows = db.prepare(
        "SELECT c.id, c.name, c.phone, (SELECT COUNT(*) FROM vehicles v WHERE v.customer_id = c.id) "
        "FROM customers c WHERE c.station_id = ?1 AND (crm_fold(c.name) LIKE ?2 ESCAPE '\\' "
        " OR (?3 <> '' AND crm_digits(c.phone) LIKE ?3)) ORDER BY c.name LIMIT ?4");
    rows.bind(1, station).bind(2, terms.like).bind(3, terms.phone_like).bind(4, kPerKind);
    while (rows.step()) {
      // The vehicle count goes into the detail only when it is above zero.
      std::int64_t cars = rows.integer(3);
      items.push_back({{"type", "CUSTOMER"},
                       {"id", rows.text(0)},
                       {"href", "/customers/" + http::percent_encode(rows.text(0))},
                       {"label", rows.text(1)},
                       {"detail", join_nonempty({rows.text(2), cars > 0 ? "авто: " + std::to_string(cars) : ""})}});
    }
  }
  {
    // Plates are compared with spaces and dashes removed, against the plate pattern, which is also
    // tried on the VIN. COALESCE turns a missing plate, VIN or owner into "", which join_nonempty
    // then drops.
    auto rows = db.prepare(
        "SELECT v.id, v.label, COALESCE(v.plate, ''), COALESCE(v.vin, ''), COALESCE(c.name, '') "
        "FROM vehicles v LEFT JOIN customers c ON c.id = v.customer_id "
        "WHERE v.station_id = ?1 AND (crm_fold(v.label) LIKE ?2 ESCAPE '\\' "
        " OR crm_fold(REPLACE(REPLACE(v.plate, ' ', ''), '-', '')) LIKE ?3 ESCAPE '\\' "
        " OR crm_fold(v.vin) LIKE ?3 ESCAPE '\\') ORDER BY v.label, v.plate LIMIT ?4");
    rows.bind(1, station).bind(2, terms.like).bind(3, terms.plate_like).bind(4, kPerKind);
    while (rows.step()) {
      // The VIN appears in the detail only when the plate is empty.
      items.push_back({{"type", "VEHICLE"},
                       {"id", rows.text(0)},
                       {"href", "/vehicles/" + http::percent_encode(rows.text(0))},
                       {"label", rows.text(1)},
                       {"detail", join_nonempty({rows.text(2), rows.text(4), rows.text(2).empty() ? rows.text(3) : ""})}});
    }
  }
  {
    // The order number is matched as a text prefix, so the digits "10" find 10, 102 and 1024,
    // newest first. Client name, car label without spaces and phone digits are matched through the
    // linked appointment.
    auto rows = db.prepare(
        "SELECT w.id, w.number, w.status, a.client_name, a.car_label FROM work_orders w "
        "JOIN appointments a ON a.id = w.appointment_id "
        "WHERE w.station_id = ?1 AND ((?2 <> '' AND CAST(w.number AS TEXT) LIKE ?2 || '%') "
        " OR crm_fold(a.client_name) LIKE ?3 ESCAPE '\\' "
        " OR crm_fold(REPLACE(a.car_label, ' ', '')) LIKE ?4 ESCAPE '\\' "
        " OR (?5 <> '' AND crm_digits(a.phone) LIKE ?5)) "
        "ORDER BY w.number DESC LIMIT ?6");
    // ?2 is empty unless the query looked like an order number.
    rows.bind(1, station).bind(2, order_digits).bind(3, terms.like).bind(4, terms.plate_like).bind(5, terms.phone_like)
        .bind(6, kPerKind);
    while (rows.step()) {
      std::string number = std::to_string(rows.integer(1));
      items.push_back({{"type", "ORDER"},
                       {"id", rows.text(0)},
                       {"href", "/orders/" + http::percent_encode(rows.text(0))},
                       {"label", "Заказ-наряд № " + number},
                       {"detail", join_nonempty({rows.text(3), rows.text(4),
                                                 std::string(order_status_label(rows.text(2)))})}});
    }
  }
  {
    // Only active stock items are searched. The barcode must equal the raw trimmed query exactly,
    // while SKU, title and brand use the folded pattern. Availability is on hand minus reserved.
    auto rows = db.prepare(
        "SELECT s.id, s.sku, s.title, s.brand, s.on_hand - s.reserved, s.unit FROM stock_items s "
        "WHERE s.station_id = ?1 AND s.active = 1 AND (crm_fold(s.sku) LIKE ?2 ESCAPE '\\' "
        " OR crm_fold(s.title) LIKE ?2 ESCAPE '\\' OR crm_fold(s.brand) LIKE ?2 ESCAPE '\\' "
        " OR s.barcode = ?3) ORDER BY s.title LIMIT ?4");
    rows.bind(1, station).bind(2, terms.like).bind(3, query).bind(4, kPerKind);
    while (rows.step()) {
      // %g keeps six significant digits, so 2.5 prints as "2.5", 3.0 as "3" and 1234567 as
      // "1.23457e+06".
      double available = rows.real(4);
      char amount[32];
      std::snprintf(amount, sizeof amount, "%g", available);
      // The link opens the stock list filtered by SKU, not the item itself.
      items.push_back({{"type", "STOCK"},
                       {"id", rows.text(0)},
                       {"href", "/stock?q=" + http::percent_encode(rows.text(1))},
                       {"label", rows.text(2)},
                       {"detail", join_nonempty({rows.text(1), rows.text(3),
                                                 "доступно " + std::string(amount) + " " + rows.text(5)})}});
    }
  }
  return http::json_reply(200, {{"items", items}});
}

}  // namespace

// The route needs the Customers capability and takes no body. The station scope it supplies is
// bound as ?1 in every query.
void register_search_routes(http::Router& router, ApiContext& ctx) {
  router.get("/partner/native-crm/dashboard/search", station_route(ctx, http::Capability::Customers, Body::None, search));
}

}  // namespace crmapi::api
