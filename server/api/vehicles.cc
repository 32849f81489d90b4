// Vehicles: editing identity, the vehicle profile with its work-order history, and its specifications.
#include <nlohmann/json.hpp>

#include "api/customer_records.h"
#include "api/customer_routes.h"
#include "api/customer_rules.h"
#include "api/records.h"
#include "api/vehicle_plan.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Length cap for each free-text specification field that update_profile accepts: generation,
// engine, fuel, transmission and color.
constexpr std::size_t kSpecChars = 80;
// Upper bound for mileageKm in update_profile; the lower bound is zero.
constexpr std::int64_t kMaxMileageKm = 5'000'000;

// PATCH of a vehicle's label, plate, VIN and notes. An absent field keeps its stored value. For
// plate and VIN an empty string clears the column to NULL, while label and notes take whatever
// string is sent, empty included. The reply is the vehicle as station_vehicle reads it after the
// write.
http::Response update(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto fields = read_vehicle_fields(body, http::Presence::Optional);
  if (!fields) return fields.error();
  const auto& [label, plate, vin, notes] = *fields;

  const std::string& id = req.params.at("id");
  // The immediate transaction takes the write lock at once, so the existence check, the identity
  // clash check and the update all see one state.
  store::Transaction tx(db, store::TxMode::Immediate);
  if (!station_vehicle(db, scope.station_id, id)) return http::error_reply(404, "VEHICLE_NOT_FOUND");
  // A returned response is the reply to send; it goes back before any write is made.
  if (auto taken = vehicle_identity_taken(db, scope.station_id, vin.value_or(""), plate.value_or(""), id)) {
    return *taken;
  }
  db.prepare(
        "UPDATE vehicles SET label = COALESCE(?3, label), "
        " plate = CASE WHEN ?4 IS NULL THEN plate WHEN ?4 = '' THEN NULL ELSE ?4 END, "
        " vin = CASE WHEN ?5 IS NULL THEN vin WHEN ?5 = '' THEN NULL ELSE ?5 END, notes = COALESCE(?6, notes) "
        "WHERE id = ?1 AND station_id = ?2")
      .bind(1, id).bind(2, scope.station_id).bind(3, label).bind(4, plate).bind(5, vin).bind(6, notes).run();
  // Read back inside the transaction; the dereference relies on the existence check above, made
  // under the same lock.
  json out = *station_vehicle(db, scope.station_id, id);
  tx.commit();
  return http::json_reply(200, out);
}

// The intake photos of a work order, oldest first: id, caption, createdAt.
json order_photos(store::Connection& db, const std::string& station_id, const std::string& order_id) {
  // An order without photos yields an empty array, never null.
  json photos = json::array();
  // rowid orders photos that share a created_at, so their sequence is fixed.
  auto rows = db.prepare(
      "SELECT id, caption, created_at FROM work_order_photos WHERE order_id = ?1 AND station_id = ?2 "
      "ORDER BY created_at, rowid");
  rows.bind(1, order_id).bind(2, station_id);
  while (rows.step()) {
    photos.push_back({{"id", rows.text(0)}, {"caption", rows.text(1)}, {"createdAt", core::iso_moscow(rows.integer(2))}});
  }
  return photos;
}

// Builds the full vehicle profile: the vehicle row with its owner and marketplace car, every work
// order of its appointments (newest first, each with totals, lines and photos), then the planning
// fields from vehicle_plan_json. Returns nullopt when the vehicle is not in this station.
std::optional<json> load_profile(store::Connection& db, const std::string& station_id, const std::string& id) {
  // Both joins are LEFT, so a vehicle with no customer or no marketplace car still yields a row;
  // the customer join also requires the customer's station to match the vehicle's.
  auto row = db.prepare(
      "SELECT v.id, v.label, v.plate, v.vin, v.notes, v.image_path, v.marketplace_car_id, v.year, v.generation, "
      " v.engine, v.fuel, v.transmission, v.color, v.mileage_km, v.warranty_until, "
      " c.id, c.name, c.phone, c.marketplace_user_id, "
      " m.id, m.year, m.generation, m.vin, m.fuel, m.transmission, m.engine_volume_l, m.power_hp "
      "FROM vehicles v LEFT JOIN customers c ON c.id = v.customer_id AND c.station_id = v.station_id "
      "LEFT JOIN marketplace_cars m ON m.id = v.marketplace_car_id "
      "WHERE v.id = ?1 AND v.station_id = ?2");
  row.bind(1, id).bind(2, station_id);
  if (!row.step()) return std::nullopt;
  // vehicle_json reads the leading columns and the specification fields are then read by index, so
  // the SELECT's column order must stay in step with these indexes.
  json vehicle = vehicle_json(row);
  vehicle["year"] = integer_or_null(row, 7);
  vehicle["generation"] = text_or_null(row, 8);
  vehicle["engine"] = text_or_null(row, 9);
  vehicle["fuel"] = text_or_null(row, 10);
  vehicle["transmission"] = text_or_null(row, 11);
  vehicle["color"] = text_or_null(row, 12);
  vehicle["mileageKm"] = integer_or_null(row, 13);
  vehicle["warrantyUntil"] = time_or_null(row, 14);
  vehicle["customer"] = nullptr;
  // A NULL c.id means the join found no customer, so customer stays null rather than becoming an
  // object of nulls.
  if (!row.is_null(15)) {
    vehicle["customer"] = {{"id", row.text(15)},
                           {"name", row.text(16)},
                           {"phone", empty_as_null(row.text(17))},
                           {"marketplaceUserId", text_or_null(row, 18)}};
  }
  vehicle["marketplaceCar"] = nullptr;
  if (!row.is_null(19)) {
    // engineVolumeL is the one real-valued column, read with real() instead of the integer or text
    // helpers.
    vehicle["marketplaceCar"] = {{"year", integer_or_null(row, 20)},
                                 {"generation", text_or_null(row, 21)},
                                 {"vin", text_or_null(row, 22)},
                                 {"fuel", text_or_null(row, 23)},
                                 {"transmission", text_or_null(row, 24)},
                                 {"engineVolumeL", row.is_null(25) ? json(nullptr) : json(row.real(25))},
                                 {"powerHp", integer_or_null(row, 26)}};
  }
  row.run();

  json orders = json::array();
  {
    // Orders are reached through their appointment, so only work orders tied to an appointment of
    // this vehicle appear, newest start first, with the order number breaking ties.
    auto rows = db.prepare(
        "SELECT w.id, w.number, w.status, a.starts_at, a.work_label, w.mileage_km, w.diagnosis, w.discount_rub "
        "FROM work_orders w JOIN appointments a ON a.id = w.appointment_id AND a.station_id = w.station_id "
        "WHERE a.vehicle_id = ?1 AND w.station_id = ?2 ORDER BY a.starts_at DESC, w.number DESC");
    rows.bind(1, id).bind(2, station_id);
    while (rows.step()) {
      orders.push_back({{"id", rows.text(0)},
                        {"number", rows.integer(1)},
                        {"status", rows.text(2)},
                        {"startsAt", core::iso_moscow(rows.integer(3))},
                        {"workLabel", rows.text(4)},
                        {"mileageKm", integer_or_null(rows, 5)},
                        {"diagnosis", rows.text(6)},
                        {"discountRub", rows.integer(7)}});
    }
  }
  // status takes the first active order met in newest-first order, so the latest OPEN, IN_PROGRESS
  // or READY order wins, and it stays NONE when none is active. For example, READY (newest)
  // followed by OPEN gives READY.
  std::string status = "NONE";
  std::int64_t closed_rub = 0;
  std::size_t photo_count = 0;
  for (json& order : orders) {
    const std::string order_id = order["id"].get<std::string>();
    const std::string order_status = order["status"].get<std::string>();
    // Totals, lines and photos are separate queries per order, so the work grows with the
    // vehicle's order count.
    std::int64_t total = order_total(db, station_id, order_id, order["discountRub"].get<std::int64_t>());
    order["totals"] = {{"totalRub", total}};
    order["lines"] = order_lines(db, station_id, order_id);
    order["documents"] = json::array();
    order["photos"] = order_photos(db, station_id, order_id);
    photo_count += order["photos"].size();
    // Only CLOSED orders add to totalClosedRub: closed totals of 1500 and 2500 plus an open 900
    // give 4000.
    if (order_status == "CLOSED") closed_rub += total;
    if (status == "NONE" && (order_status == "OPEN" || order_status == "IN_PROGRESS" || order_status == "READY")) {
      status = order_status;
    }
  }
  json profile = {{"status", status},
                  {"vehicle", vehicle},
                  {"orders", orders},
                  {"documentCount", 0},
                  {"photoCount", photo_count},
                  {"totalClosedRub", closed_rub}};
  // update copies each key of the plan object into the profile, replacing any key of the same
  // name.
  profile.update(vehicle_plan_json(db, station_id, id));
  return profile;
}

// GET of the profile; 404 when load_profile finds no such vehicle in this station.
http::Response get_profile(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto profile = load_profile(db, scope.station_id, req.params.at("id"));
  if (!profile) return http::error_reply(404, "VEHICLE_NOT_FOUND");
  return http::json_reply(200, *profile);
}

// "2027-03-31" (the end of that Moscow day) or an ISO instant with its zone.
std::optional<std::int64_t> warranty_end(std::string_view text) {
  // Only the shape is checked here (length 10, dashes at positions 4 and 7); parse_iso8601 rejects
  // bad digits. The fixed +03:00 offset pins the day to Moscow time, and start plus kDayMs minus
  // one is the last millisecond before the next day starts.
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    auto start = core::parse_iso8601(std::string(text) + "T00:00:00+03:00");
    if (!start) return std::nullopt;
    return *start + core::kDayMs - 1;
  }
  return core::parse_iso8601(text);
}

// PATCH of the specifications. Unlike update, every column is overwritten, so a field left out of
// the body is cleared.
http::Response update_profile(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // The dialog sends every field; an absent, null or empty one clears it.
  http::FieldReader fields(body);
  auto year = fields.integer("year", http::Presence::Optional, 1900, 2100);
  auto generation = fields.text("generation", http::Presence::Optional, kSpecChars);
  auto engine = fields.text("engine", http::Presence::Optional, kSpecChars);
  auto fuel = fields.text("fuel", http::Presence::Optional, kSpecChars);
  auto transmission = fields.text("transmission", http::Presence::Optional, kSpecChars);
  auto color = fields.text("color", http::Presence::Optional, kSpecChars);
  auto mileage = fields.integer("mileageKm", http::Presence::Optional, 0, kMaxMileageKm);
  auto warranty_text = fields.text("warrantyUntil", http::Presence::Optional, 40);
  // Reader errors return before the warranty date is parsed or the database is touched.
  if (!fields.ok()) return *fields.error();
  std::optional<std::int64_t> warranty;
  // An empty warrantyUntil is not an error; warranty stays unset and the column becomes NULL.
  if (warranty_text && !warranty_text->empty()) {
    warranty = warranty_end(*warranty_text);
    if (!warranty) return http::error_reply(400, "VALIDATION_ERROR", "warrantyUntil must be a date");
  }
  // Turns an empty string into an absent value, so the column is stored as NULL rather than as ''.
  auto blank_as_null = [](std::optional<std::string>& text) {
    if (text && text->empty()) text.reset();
  };
  blank_as_null(generation);
  blank_as_null(engine);
  blank_as_null(fuel);
  blank_as_null(transmission);
  blank_as_null(color);

  const std::string& id = req.params.at("id");
  // Same immediate lock as in update, so the existence check and the update see one state.
  store::Transaction tx(db, store::TxMode::Immediate);
  if (!station_vehicle(db, scope.station_id, id)) return http::error_reply(404, "VEHICLE_NOT_FOUND");
  db.prepare(
        "UPDATE vehicles SET year = ?3, generation = ?4, engine = ?5, fuel = ?6, transmission = ?7, color = ?8, "
        " mileage_km = ?9, warranty_until = ?10 WHERE id = ?1 AND station_id = ?2")
      .bind(1, id).bind(2, scope.station_id).bind(3, year).bind(4, generation).bind(5, engine).bind(6, fuel)
      .bind(7, transmission).bind(8, color).bind(9, mileage).bind(10, warranty).run();
  // The whole profile is read inside the transaction, so the reply already shows the new values.
  json out = *load_profile(db, scope.station_id, id);
  tx.commit();
  return http::json_reply(200, out);
}

}  // namespace

// All three routes go through station_route with the Customers capability; the two PATCH routes
// take a JSON object body and the GET takes none.
void register_vehicle_routes(http::Router& router, ApiContext& ctx) {
  router.patch("/partner/native-crm/vehicles/:id", station_route(ctx, http::Capability::Customers, Body::JsonObject, update));
  router.get("/partner/native-crm/vehicles/:id/profile", station_route(ctx, http::Capability::Customers, Body::None, get_profile));
  router.patch("/partner/native-crm/vehicles/:id/profile",
               station_route(ctx, http::Capability::Customers, Body::JsonObject, update_profile));
}

}  // namespace crmapi::api
