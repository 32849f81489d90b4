// Customers: the directory with its search, creation, the customer card, editing, adding vehicles, and
// attaching appointments that were made without a customer record.
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "api/customer_routes.h"
#include "api/customer_records.h"
#include "api/customer_rules.h"
#include "api/records.h"
#include "core/crypto.h"
#include "core/text.h"
#include "core/time.h"
#include "http/json_body.h"
#include "store/search_terms.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Caps the unlinked list at the 200 most recent appointments by start time.
constexpr int kUnlinkedLimit = 200;
// Measured in bytes after trimming, before any search terms are built.
constexpr std::size_t kMaxQueryBytes = 200;

// Every customer of the station that matches the search (all of them without one), by name; each with
// the number of appointments and the vehicles, gathered in one pass each rather than per customer.
http::Response list(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  const std::string query(core::trim_blanks(req.query_param("q").value_or("")));
  if (query.size() > kMaxQueryBytes) return http::error_reply(400, "QUERY_TOO_LONG");
  // Gives the LIKE patterns bound below; an empty like pattern disables the filter so every
  // customer matches, and an empty phone pattern skips the phone match.
  store::SearchTerms terms = store::search_terms(query);

  // A customer matches on its folded name, its phone digits, or any of its vehicles' label,
  // compacted plate or VIN.
  auto rows = db.prepare(
      "SELECT c.id, c.name, c.phone, c.notes, c.avatar_path, c.marketplace_user_id "
      "FROM customers c WHERE c.station_id = ?1 AND (?2 = '' OR crm_fold(c.name) LIKE ?2 ESCAPE '\\' "
      " OR (?4 <> '' AND crm_digits(c.phone) LIKE ?4) "
      " OR EXISTS (SELECT 1 FROM vehicles v WHERE v.customer_id = c.id AND v.station_id = c.station_id "
      "   AND (crm_fold(v.label) LIKE ?2 ESCAPE '\\' "
      "   OR crm_fold(REPLACE(REPLACE(COALESCE(v.plate, ''), ' ', ''), '-', '')) LIKE ?3 ESCAPE '\\' "
      "   OR crm_fold(COALESCE(v.vin, '')) LIKE ?3 ESCAPE '\\'))) "
      "ORDER BY c.name, c.id");
  rows.bind(1, scope.station_id).bind(2, terms.like).bind(3, terms.plate_like).bind(4, terms.phone_like);
  json out = json::array();
  // Maps each customer id to its index in out, so the two queries below fill appointment counts
  // and vehicles in one scan each.
  std::unordered_map<std::string, std::size_t> position;
  while (rows.step()) {
    position.emplace(rows.text(0), out.size());
    out.push_back({{"id", rows.text(0)},
                   {"name", rows.text(1)},
                   {"phone", empty_as_null(rows.text(2))},
                   {"notes", empty_as_null(rows.text(3))},
                   {"avatarPath", text_or_null(rows, 4)},
                   {"marketplaceUserId", text_or_null(rows, 5)},
                   {"_count", {{"appointments", 0}}},
                   {"vehicles", json::array()}});
  }
  // With no matches, the count and vehicle queries are skipped.
  if (out.empty()) return http::json_reply(200, out);
  {
    // Counts cover every customer of the station; rows for customers outside the result are
    // skipped through position.
    auto counts = db.prepare(
        "SELECT customer_id, COUNT(*) FROM appointments WHERE station_id = ?1 AND customer_id IS NOT NULL "
        "GROUP BY customer_id");
    counts.bind(1, scope.station_id);
    while (counts.step()) {
      auto found = position.find(counts.text(0));
      if (found != position.end()) out[found->second]["_count"]["appointments"] = counts.integer(1);
    }
  }
  {
    // Vehicles of the whole station are read in creation order, so each customer's list keeps the
    // order customer_vehicles gives on the card.
    auto vehicles = db.prepare(std::string("SELECT v.customer_id, ") + std::string(kVehicleColumns) +
                               " FROM vehicles v WHERE v.station_id = ?1 ORDER BY v.created_at, v.rowid");
    vehicles.bind(1, scope.station_id);
    while (vehicles.step()) {
      auto found = position.find(vehicles.text(0));
      // Offset 1 skips the leading customer_id column.
      if (found != position.end()) out[found->second]["vehicles"].push_back(vehicle_json(vehicles, 1));
    }
  }
  return http::json_reply(200, out);
}

// Newest appointments first, ties broken by id, each with the work order the LEFT JOIN finds or
// null.
json customer_appointments(store::Connection& db, const std::string& station_id, const std::string& customer_id) {
  json list = json::array();
  auto rows = db.prepare(std::string("SELECT ") + std::string(kAppointmentColumns) +
                         ", w.id, w.number, w.status, w.discount_rub FROM appointments a "
                         "LEFT JOIN work_orders w ON w.appointment_id = a.id AND w.station_id = a.station_id "
                         "WHERE a.customer_id = ?1 AND a.station_id = ?2 ORDER BY a.starts_at DESC, a.id");
  rows.bind(1, customer_id).bind(2, station_id);
  while (rows.step()) {
    json appointment = appointment_json(rows);
    appointment["workOrder"] = nullptr;
    // Columns 18 to 21 are the work order's id, number, status and discount, added after
    // kAppointmentColumns; a NULL id means the join found no order.
    if (!rows.is_null(18)) {
      appointment["workOrder"] = {{"id", rows.text(18)},
                                  {"number", rows.integer(19)},
                                  {"status", rows.text(20)},
                                  {"discountRub", rows.integer(21)},
                                  {"lines", json::array()}};
    }
    list.push_back(std::move(appointment));
  }
  // The appointment statement is run to its end before the loop below prepares one order_lines
  // query per work order on the same connection.
  rows.run();
  for (json& appointment : list) {
    if (appointment["workOrder"].is_null()) continue;
    const std::string order_id = appointment["workOrder"]["id"];
    appointment["workOrder"]["lines"] = order_lines(db, station_id, order_id);
  }
  return list;
}

std::optional<json> load_customer(store::Connection& db, const std::string& station_id, const std::string& id) {
  auto customer = customer_head(db, station_id, id);
  if (!customer) return std::nullopt;
  (*customer)["vehicles"] = customer_vehicles(db, station_id, id);
  (*customer)["appointments"] = customer_appointments(db, station_id, id);
  (*customer)["_count"] = {{"appointments", (*customer)["appointments"].size()}};
  return customer;
}

http::Response create(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto fields = read_customer_fields(body, http::Presence::Required);
  if (!fields) return fields.error();
  // A missing phone is stored as "", the same as a cleared one.
  std::string phone = fields->phone.value_or("");
  // The transaction is opened in immediate mode before the duplicate check, so the check and the
  // insert run inside one write transaction.
  store::Transaction tx(db, store::TxMode::Immediate);
  // With the empty id as the excluded customer, every customer of the station with an equal phone
  // key conflicts.
  if (auto taken = phone_taken(db, scope.station_id, phone, "")) return *taken;
  std::string id = core::new_uuid();
  db.prepare("INSERT INTO customers (id, station_id, name, phone, notes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
      .bind(1, id).bind(2, scope.station_id).bind(3, *fields->name).bind(4, phone).bind(5, fields->notes.value_or(""))
      .bind(6, core::now_ms()).run();
  // Read back inside the transaction, so the reply shows the stored values, including vehicles and
  // appointments, which are empty for a new customer.
  json out = *load_customer(db, scope.station_id, id);
  tx.commit();
  return http::json_reply(201, out);
}

http::Response get_one(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto customer = load_customer(db, scope.station_id, req.params.at("id"));
  if (!customer) return http::error_reply(404, "CUSTOMER_NOT_FOUND");
  return http::json_reply(200, *customer);
}

http::Response update(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto fields = read_customer_fields(body, http::Presence::Optional);
  if (!fields) return fields.error();
  // Each field is nullopt to keep the stored value, "" to clear it, or a new value.
  const auto& [name, phone, notes] = *fields;

  const std::string& id = req.params.at("id");
  store::Transaction tx(db, store::TxMode::Immediate);
  // Existence is checked first, so an unknown id answers 404 even when the phone would also
  // conflict.
  if (!customer_head(db, scope.station_id, id)) return http::error_reply(404, "CUSTOMER_NOT_FOUND");
  if (phone) {
    // The customer itself is excluded, so sending its current phone again is not a conflict.
    if (auto taken = phone_taken(db, scope.station_id, *phone, id)) return *taken;
  }
  // An absent field binds nullopt and COALESCE keeps the stored column; an empty string replaces
  // it and so clears it.
  db.prepare(
        "UPDATE customers SET name = COALESCE(?3, name), phone = COALESCE(?4, phone), notes = COALESCE(?5, notes) "
        "WHERE id = ?1 AND station_id = ?2")
      .bind(1, id).bind(2, scope.station_id).bind(3, name).bind(4, phone).bind(5, notes).run();
  json out = *load_customer(db, scope.station_id, id);
  tx.commit();
  return http::json_reply(200, out);
}

http::Response add_vehicle(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto fields = read_vehicle_fields(body, http::Presence::Required);
  if (!fields) return fields.error();
  // Missing plate and VIN become "" for the duplicate check and are stored as NULL in the insert
  // below.
  std::string plate = fields->plate.value_or("");
  std::string vin = fields->vin.value_or("");

  const std::string& customer_id = req.params.at("id");
  store::Transaction tx(db, store::TxMode::Immediate);
  if (!customer_head(db, scope.station_id, customer_id)) return http::error_reply(404, "CUSTOMER_NOT_FOUND");
  // Duplicates are sought among all vehicles of the station, not only this customer's.
  if (auto taken = vehicle_identity_taken(db, scope.station_id, vin, plate, "")) return *taken;
  std::string id = core::new_uuid();
  db.prepare(
        "INSERT INTO vehicles (id, station_id, customer_id, label, plate, vin, notes, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
      .bind(1, id).bind(2, scope.station_id).bind(3, customer_id).bind(4, *fields->label)
      .bind(5, plate.empty() ? std::nullopt : std::optional(plate)).bind(6, vin.empty() ? std::nullopt : std::optional(vin))
      .bind(7, fields->notes.value_or("")).bind(8, core::now_ms()).run();
  // Read without a customer filter; the vehicle was inserted just above under this customer.
  json out = *station_vehicle(db, scope.station_id, id);
  tx.commit();
  return http::json_reply(201, out);
}

http::Response unlinked_appointments(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto rows = db.prepare(std::string("SELECT ") + std::string(kAppointmentColumns) +
                             " FROM appointments a WHERE a.station_id = ?1 AND a.customer_id IS NULL "
                             "ORDER BY a.starts_at DESC, a.id LIMIT ?2");
  rows.bind(1, scope.station_id).bind(2, kUnlinkedLimit);
  json out = json::array();
  while (rows.step()) out.push_back(appointment_json(rows));
  return http::json_reply(200, out);
}

http::Response attach_appointment(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  // customerId is required with 1 to 100 characters; vehicleId is optional.
  auto customer_id = fields.text("customerId", http::Presence::Required, 100, 1);
  auto vehicle_id = fields.text("vehicleId", http::Presence::Optional, 100);
  if (!fields.ok()) return *fields.error();
  // An empty vehicleId counts as absent, so the appointment is attached without a vehicle.
  if (vehicle_id && vehicle_id->empty()) vehicle_id.reset();

  const std::string& appointment_id = req.params.at("id");
  store::Transaction tx(db, store::TxMode::Immediate);
  {
    auto exists = db.prepare("SELECT 1 FROM appointments WHERE id = ?1 AND station_id = ?2");
    exists.bind(1, appointment_id).bind(2, scope.station_id);
    bool found = exists.has_row();
    if (!found) return http::error_reply(404, "APPOINTMENT_NOT_FOUND");
  }
  if (!customer_head(db, scope.station_id, *customer_id)) return http::error_reply(404, "CUSTOMER_NOT_FOUND");
  std::optional<std::string> car_label;
  if (vehicle_id) {
    // The vehicle must belong to the given customer as well as to the station.
    auto vehicle = station_vehicle(db, scope.station_id, *vehicle_id, *customer_id);
    if (!vehicle) return http::error_reply(404, "VEHICLE_NOT_FOUND");
    car_label = (*vehicle)["label"].get<std::string>();
    // With a plate the label becomes, for example, "Red van, А123ВС777"; without one it is the
    // vehicle label alone.
    if ((*vehicle)["plate"].is_string()) *car_label += ", " + (*vehicle)["plate"].get<std::string>();
  }
  // customer_id and vehicle_id are overwritten, vehicle_id becoming NULL when none is given;
  // car_label is only filled when it was empty and a vehicle supplied a label, so a label typed at
  // booking is kept.
  db.prepare(
        "UPDATE appointments SET customer_id = ?3, vehicle_id = ?4, "
        " car_label = CASE WHEN car_label = '' AND ?5 IS NOT NULL THEN ?5 ELSE car_label END, updated_at = ?6 "
        "WHERE id = ?1 AND station_id = ?2")
      .bind(1, appointment_id).bind(2, scope.station_id).bind(3, *customer_id).bind(4, vehicle_id)
      .bind(5, car_label).bind(6, core::now_ms()).run();
  // Read back by id alone; the existence check above already tied the appointment to this station.
  auto row = db.prepare(std::string("SELECT ") + std::string(kAppointmentColumns) + " FROM appointments a WHERE a.id = ?1");
  row.bind(1, appointment_id);
  row.step();
  json out = appointment_json(row);
  row.run();
  tx.commit();
  return http::json_reply(200, out);
}

}  // namespace

// Attaching an appointment needs the Appointments capability; every other route registered here
// needs Customers, and the link, vehicle and avatar routes are added by their own registrars.
void register_customer_routes(http::Router& router, ApiContext& ctx) {
  router.get("/partner/native-crm/customers", station_route(ctx, http::Capability::Customers, Body::None, list));
  router.post("/partner/native-crm/customers", station_route(ctx, http::Capability::Customers, Body::JsonObject, create));
  router.get("/partner/native-crm/customers/:id", station_route(ctx, http::Capability::Customers, Body::None, get_one));
  router.patch("/partner/native-crm/customers/:id", station_route(ctx, http::Capability::Customers, Body::JsonObject, update));
  router.post("/partner/native-crm/customers/:id/vehicles", station_route(ctx, http::Capability::Customers, Body::JsonObject, add_vehicle));
  router.get("/partner/native-crm/unlinked-appointments",
             station_route(ctx, http::Capability::Customers, Body::None, unlinked_appointments));
  router.patch("/partner/native-crm/appointments/:id/contact",
               station_route(ctx, http::Capability::Appointments, Body::JsonObject, attach_appointment));
  register_customer_link_routes(router, ctx);
  register_vehicle_routes(router, ctx);
  register_customer_avatar_routes(router, ctx);
}

}  // namespace crmapi::api
