/*
 * Reads one station's customers, vehicles and work-order lines into the JSON the customer screens
 * use. Every query filters by station_id as well as by id, so a record of another station reads as
 * absent. The single-row readers build their JSON and then call run() on the statement before
 * returning, and order_total gives the order sum that work-order replies show next to its lines.
 */
#include "api/customer_records.h"

#include <algorithm>

#include "api/records.h"

namespace crmapi::api {

using nlohmann::json;

// Empty text becomes JSON null and anything else a JSON string, so a cleared phone or note reads
// as null.
json empty_as_null(const std::string& text) {
  if (text.empty()) return nullptr;
  return text;
}

// Reads seven consecutive columns starting at c, in kVehicleColumns order; with c = 1, column 1 is
// v.id and column 7 is v.marketplace_car_id. Plate and VIN are null both when NULL and when empty,
// while notes stay a string even when empty.
json vehicle_json(const store::Statement& row, int c) {
  return {{"id", row.text(c)},
          {"label", row.text(c + 1)},
          {"plate", row.is_null(c + 2) ? json(nullptr) : empty_as_null(row.text(c + 2))},
          {"vin", row.is_null(c + 3) ? json(nullptr) : empty_as_null(row.text(c + 3))},
          {"notes", row.text(c + 4)},
          {"imagePath", text_or_null(row, c + 5)},
          {"marketplaceCarId", text_or_null(row, c + 6)}};
}

// Ties on created_at fall back to rowid, so vehicles created in the same millisecond keep their
// insertion order.
json customer_vehicles(store::Connection& db, const std::string& station_id, const std::string& customer_id) {
  json list = json::array();
  auto rows = db.prepare(std::string("SELECT ") + std::string(kVehicleColumns) +
                         " FROM vehicles v WHERE v.customer_id = ?1 AND v.station_id = ?2 ORDER BY v.created_at, v.rowid");
  rows.bind(1, customer_id).bind(2, station_id);
  while (rows.step()) list.push_back(vehicle_json(rows));
  return list;
}

std::optional<json> customer_head(store::Connection& db, const std::string& station_id, const std::string& customer_id) {
  auto row = db.prepare(
      "SELECT id, name, phone, notes, avatar_path, marketplace_user_id FROM customers WHERE id = ?1 AND station_id = ?2");
  row.bind(1, customer_id).bind(2, station_id);
  // Gives nullopt both for an unknown id and for a customer of another station.
  if (!row.step()) return std::nullopt;
  json out = {{"id", row.text(0)},
              {"name", row.text(1)},
              {"phone", empty_as_null(row.text(2))},
              {"notes", empty_as_null(row.text(3))},
              {"avatarPath", text_or_null(row, 4)},
              {"marketplaceUserId", text_or_null(row, 5)}};
  row.run();
  return out;
}

std::optional<json> station_vehicle(store::Connection& db, const std::string& station_id, const std::string& vehicle_id,
                                    const std::optional<std::string>& customer_id) {
  auto row = db.prepare(std::string("SELECT ") + std::string(kVehicleColumns) +
                        ", v.customer_id FROM vehicles v WHERE v.id = ?1 AND v.station_id = ?2");
  row.bind(1, vehicle_id).bind(2, station_id);
  if (!row.step()) return std::nullopt;
  // Column 7 is v.customer_id, added after the seven vehicle columns. When a customer is given, a
  // vehicle of another customer or of none reads as not found.
  if (customer_id && row.opt_text(7) != customer_id) {
    row.run();
    return std::nullopt;
  }
  json out = vehicle_json(row);
  out["customerId"] = text_or_null(row, 7);
  row.run();
  return out;
}

json order_lines(store::Connection& db, const std::string& station_id, const std::string& order_id) {
  json lines = json::array();
  auto rows = db.prepare(
      "SELECT id, kind, title, quantity, price_rub FROM work_order_lines WHERE order_id = ?1 AND station_id = ?2 "
      "ORDER BY sort_order, created_at, rowid");
  rows.bind(1, order_id).bind(2, station_id);
  while (rows.step()) {
    lines.push_back({{"id", rows.text(0)},
                     {"kind", rows.text(1)},
                     {"title", rows.text(2)},
                     {"quantity", rows.real(3)},
                     {"priceRub", rows.integer(4)}});
  }
  return lines;
}

std::int64_t order_total(store::Connection& db, const std::string& station_id, const std::string& order_id,
                         std::int64_t discount_rub) {
  // Each line is rounded to whole roubles before summing: 1.5 × 333 = 499.5 rounds to 500, since
  // SQLite's ROUND takes halves away from zero. COALESCE makes an order with no lines sum to 0.
  auto sum = db.prepare(
      "SELECT COALESCE(SUM(CAST(ROUND(quantity * price_rub) AS INTEGER)), 0) FROM work_order_lines "
      "WHERE order_id = ?1 AND station_id = ?2");
  sum.bind(1, order_id).bind(2, station_id);
  // An aggregate without GROUP BY always yields one row, so the result of step is not checked.
  sum.step();
  std::int64_t lines = sum.integer(0);
  sum.run();
  return std::max<std::int64_t>(0, lines - discount_rub);
}

}  // namespace crmapi::api
