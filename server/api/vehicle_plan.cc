// A vehicle's service plan (recurring maintenance items with their progress) and the masters'
// recommendations.
#include "api/vehicle_plan.h"

#include "api/areas.h"
#include "api/staff_routes.h"
#include "api/customer_records.h"
#include "api/moscow_dates.h"
#include "api/records.h"
#include "api/service_plan.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Limits on mileage in km, spans in days (36,500 is about a hundred years), ruble estimates and
// title length accepted from request bodies.
constexpr std::int64_t kMaxKm = 5'000'000;
constexpr std::int64_t kMaxDays = 36'500;
constexpr std::int64_t kMaxEstimateRub = 100'000'000;
constexpr std::size_t kTitleChars = 120;

// Turns an optional value into its JSON value or null.
json optional_json(const std::optional<std::int64_t>& value) { return value ? json(*value) : json(nullptr); }
json optional_json(const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); }

// The highest mileage written on the vehicle's work orders.
std::optional<std::int64_t> recorded_mileage(store::Connection& db, const std::string& station_id,
                                             const std::string& vehicle_id) {
  // MAX over the vehicle's work orders at this station. With no orders or no recorded mileage, the
  // single aggregate row holds NULL, which opt_integer gives as nullopt.
  auto query = db.prepare(
      "SELECT MAX(w.mileage_km) FROM work_orders w JOIN appointments a ON a.id = w.appointment_id "
      "AND a.station_id = w.station_id WHERE a.vehicle_id = ?1 AND w.station_id = ?2");
  query.bind(1, vehicle_id).bind(2, station_id);
  query.step();
  auto km = query.opt_integer(0);
  query.run();
  return km;
}

// Lists a vehicle's maintenance items with progress figures, computed against the highest known
// mileage and today's Moscow date. Both vehicle and station must match.
json maintenance_list(store::Connection& db, const std::string& station_id, const std::string& vehicle_id) {
  std::optional<std::int64_t> orders_km = recorded_mileage(db, station_id, vehicle_id);
  // One date serves every item, so all figures in a reply compare against the same day.
  std::string today = moscow_date(core::now_ms());
  json out = json::array();
  auto rows = db.prepare(
      "SELECT id, title, active, interval_km, interval_days, last_service_km, last_service_at, due_km, due_at "
      "FROM vehicle_maintenance_items WHERE vehicle_id = ?1 AND station_id = ?2 ORDER BY created_at, id");
  rows.bind(1, vehicle_id).bind(2, station_id);
  std::vector<json> active_items;
  std::vector<json> inactive_items;
  while (rows.step()) {
    // Stored columns 3 to 8 map in order onto MaintenanceTerms, and maintenance_figures derives
    // the progress from them, the current reading and today.
    MaintenanceTerms terms{rows.opt_integer(3), rows.opt_integer(4), rows.opt_integer(5),
                           rows.opt_text(6),    rows.opt_integer(7), rows.opt_text(8)};
    // Without any order mileage the last service is the latest known reading.
    std::optional<std::int64_t> current = orders_km ? orders_km : terms.last_service_km;
    // With both readings the larger wins. Order mileage 120,000 and a last service at 125,000 give
    // 125,000, so a reading written only on the item still counts.
    if (orders_km && terms.last_service_km) current = std::max(*orders_km, *terms.last_service_km);
    MaintenanceFigures figures = maintenance_figures(terms, current, today);
    // Inactive items are never reported overdue but keep their percent and remaining figures.
    bool active = rows.integer(2) != 0;
    json item = {{"id", rows.text(0)},
                 {"title", rows.text(1)},
                 {"active", active},
                 {"overdue", active && figures.overdue},
                 {"percent", figures.percent ? json(*figures.percent) : json(nullptr)},
                 {"kmRemaining", optional_json(figures.km_remaining)},
                 {"daysRemaining", optional_json(figures.days_remaining)},
                 {"lastServiceKm", optional_json(terms.last_service_km)},
                 {"lastServiceAt", optional_json(terms.last_service_at)},
                 {"dueKm", optional_json(figures.due_km)},
                 {"dueAt", optional_json(figures.due_at)},
                 {"intervalKm", optional_json(terms.interval_km)},
                 {"intervalDays", optional_json(terms.interval_days)},
                 {"currentKm", optional_json(current)}};
    (active ? active_items : inactive_items).push_back(std::move(item));
  }
  // Active items first, the most urgent leading: overdue, then by the larger used share.
  std::stable_sort(active_items.begin(), active_items.end(), [](const json& a, const json& b) {
    // Overdue items sort first. Among equals a higher percent leads, and a null percent counts as
    // -1, below 0. So an overdue item at 40% comes before a non-overdue one at 90%. stable_sort
    // keeps creation order on full ties.
    if (a["overdue"] != b["overdue"]) return a["overdue"].get<bool>();
    int pa = a["percent"].is_null() ? -1 : a["percent"].get<int>();
    int pb = b["percent"].is_null() ? -1 : b["percent"].get<int>();
    return pa > pb;
  });
  // Inactive items follow, in creation order.
  for (auto& item : active_items) out.push_back(std::move(item));
  for (auto& item : inactive_items) out.push_back(std::move(item));
  return out;
}

// Lists the vehicle's recommendations and reports through open how many are still OPEN.
json recommendation_list(store::Connection& db, const std::string& station_id, const std::string& vehicle_id,
                         std::int64_t& open) {
  json out = json::array();
  // open is reset here, so callers need not clear it.
  open = 0;
  // Open ones come first, then URGENT, HIGH and all other priorities together, newest first, with
  // id breaking ties.
  auto rows = db.prepare(
      "SELECT id, title, description, part_number, priority, estimated_rub, status, created_at "
      "FROM vehicle_recommendations WHERE vehicle_id = ?1 AND station_id = ?2 "
      "ORDER BY CASE status WHEN 'OPEN' THEN 0 ELSE 1 END, "
      "CASE priority WHEN 'URGENT' THEN 0 WHEN 'HIGH' THEN 1 ELSE 2 END, created_at DESC, id");
  rows.bind(1, vehicle_id).bind(2, station_id);
  while (rows.step()) {
    // The count follows the rows read, so it matches the OPEN items listed.
    if (rows.text(6) == "OPEN") ++open;
    out.push_back({{"id", rows.text(0)},
                   {"title", rows.text(1)},
                   {"description", text_or_null(rows, 2)},
                   {"partNumber", text_or_null(rows, 3)},
                   {"priority", rows.text(4)},
                   {"estimatedRub", integer_or_null(rows, 5)},
                   {"status", rows.text(6)},
                   {"createdAt", core::iso_moscow(rows.integer(7))}});
  }
  return out;
}

// Treats an empty string like an absent field, so optional text sent blank is stored NULL.
std::optional<std::string> blank_as_none(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

// Adds a maintenance item to a station's vehicle and answers 201 with the whole plan. Intervals,
// last service and due values are all optional, and dates come as text of at most 10 characters.
http::Response add_maintenance(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto title = fields.text("title", http::Presence::Required, kTitleChars, 1);
  MaintenanceTerms terms;
  // Intervals may be negative within the bounds. Whether the terms make sense together is left to
  // maintenance_terms_problem below.
  terms.interval_km = fields.integer("intervalKm", http::Presence::Optional, -kMaxKm, kMaxKm);
  terms.interval_days = fields.integer("intervalDays", http::Presence::Optional, -kMaxDays, kMaxDays);
  terms.last_service_km = fields.integer("lastServiceKm", http::Presence::Optional, 0, kMaxKm);
  terms.last_service_at = blank_as_none(fields.text("lastServiceAt", http::Presence::Optional, 10));
  terms.due_km = fields.integer("dueKm", http::Presence::Optional, 0, kMaxKm);
  terms.due_at = blank_as_none(fields.text("dueAt", http::Presence::Optional, 10));
  if (!fields.ok()) return *fields.error();
  // A problem found against today's Moscow date is sent as the 400 error code.
  if (auto problem = maintenance_terms_problem(terms, moscow_date(core::now_ms()))) {
    return http::error_reply(400, *problem);
  }
  const std::string& vehicle_id = req.params.at("id");

  store::Transaction tx(db, store::TxMode::Immediate);
  // The vehicle is checked inside the same immediate transaction as the insert. A missing vehicle,
  // or one of another station, gives 404 without commit.
  if (!station_vehicle(db, scope.station_id, vehicle_id)) return http::error_reply(404, "VEHICLE_NOT_FOUND");
  std::string id = core::new_uuid();
  db.prepare(
        "INSERT INTO vehicle_maintenance_items (id, station_id, vehicle_id, title, interval_km, interval_days, "
        "last_service_km, last_service_at, due_km, due_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")
      .bind(1, id).bind(2, scope.station_id).bind(3, vehicle_id).bind(4, *title).bind(5, terms.interval_km)
      .bind(6, terms.interval_days).bind(7, terms.last_service_km).bind(8, terms.last_service_at).bind(9, terms.due_km)
      .bind(10, terms.due_at).bind(11, core::now_ms()).run();
  // Each change answers with the whole plan, read before commit so it includes the change.
  json out = vehicle_plan_json(db, scope.station_id, vehicle_id);
  tx.commit();
  return http::json_reply(201, out);
}

// Switches one item on or off; nothing is deleted here.
http::Response switch_maintenance(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto active = fields.boolean("active", http::Presence::Required);
  if (!fields.ok()) return *fields.error();
  const std::string& vehicle_id = req.params.at("id");
  store::Transaction tx(db, store::TxMode::Immediate);
  // The item must belong to this vehicle and station; a row matching neither counts as not found.
  db.prepare("UPDATE vehicle_maintenance_items SET active = ?4 WHERE id = ?1 AND vehicle_id = ?2 AND station_id = ?3")
      .bind(1, req.params.at("itemId")).bind(2, vehicle_id).bind(3, scope.station_id).bind(4, *active).run();
  if (db.changes() == 0) return http::error_reply(404, "MAINTENANCE_NOT_FOUND");
  json out = vehicle_plan_json(db, scope.station_id, vehicle_id);
  tx.commit();
  return http::json_reply(200, out);
}

// Adds a recommendation to a station's vehicle and answers 201 with the whole plan.
http::Response add_recommendation(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto title = fields.text("title", http::Presence::Required, kTitleChars, 1);
  auto description = blank_as_none(fields.text("description", http::Presence::Optional, 2000));
  auto part_number = blank_as_none(fields.text("partNumber", http::Presence::Optional, 80));
  auto priority = fields.code("priority", http::Presence::Optional, {"NORMAL", "HIGH", "URGENT"});
  auto estimate = fields.integer("estimatedRub", http::Presence::Optional, 0, kMaxEstimateRub);
  if (!fields.ok()) return *fields.error();
  const std::string& vehicle_id = req.params.at("id");

  store::Transaction tx(db, store::TxMode::Immediate);
  if (!station_vehicle(db, scope.station_id, vehicle_id)) return http::error_reply(404, "VEHICLE_NOT_FOUND");
  // A missing priority is stored as NORMAL; a blank description or part number is stored NULL.
  db.prepare(
        "INSERT INTO vehicle_recommendations (id, station_id, vehicle_id, title, description, part_number, priority, "
        "estimated_rub, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
      .bind(1, core::new_uuid()).bind(2, scope.station_id).bind(3, vehicle_id).bind(4, *title).bind(5, description)
      .bind(6, part_number).bind(7, priority.value_or("NORMAL")).bind(8, estimate).bind(9, core::now_ms()).run();
  json out = vehicle_plan_json(db, scope.station_id, vehicle_id);
  tx.commit();
  return http::json_reply(201, out);
}

// Closes an open recommendation as DONE or DISMISSED and stamps closed_at.
http::Response close_recommendation(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto status = fields.code("status", http::Presence::Required, {"DONE", "DISMISSED"});
  if (!fields.ok()) return *fields.error();
  const std::string& vehicle_id = req.params.at("id");
  const std::string& id = req.params.at("recId");

  store::Transaction tx(db, store::TxMode::Immediate);
  auto current = db.prepare("SELECT status FROM vehicle_recommendations WHERE id = ?1 AND vehicle_id = ?2 AND station_id = ?3");
  current.bind(1, id).bind(2, vehicle_id).bind(3, scope.station_id);
  // The recommendation must belong to this vehicle and station. Only OPEN ones may close, so
  // closing twice gives 409 and leaves closed_at as it was.
  if (!current.step()) return http::error_reply(404, "RECOMMENDATION_NOT_FOUND");
  bool open = current.text(0) == "OPEN";
  current.run();
  if (!open) return http::error_reply(409, "RECOMMENDATION_CLOSED");
  // Keyed on id alone because the select above, in the same transaction, already matched vehicle
  // and station.
  db.prepare("UPDATE vehicle_recommendations SET status = ?2, closed_at = ?3 WHERE id = ?1")
      .bind(1, id).bind(2, *status).bind(3, core::now_ms()).run();
  json out = vehicle_plan_json(db, scope.station_id, vehicle_id);
  tx.commit();
  return http::json_reply(200, out);
}

}  // namespace

// The recommendation list is built first because it fills the open count that the reply carries as
// openRecommendations.
json vehicle_plan_json(store::Connection& db, const std::string& station_id, const std::string& vehicle_id) {
  std::int64_t open = 0;
  json recommendations = recommendation_list(db, station_id, vehicle_id, open);
  return {{"maintenance", maintenance_list(db, station_id, vehicle_id)},
          {"recommendations", std::move(recommendations)},
          {"openRecommendations", open}};
}

void register_vehicle_plan_routes(http::Router& router, ApiContext& ctx) {
  using http::Capability;
  // All four routes need the Customers capability and a JSON object body; :id is the vehicle in
  // every path.
  const std::string base = "/partner/native-crm/vehicles/:id";
  router.post(base + "/maintenance", station_route(ctx, Capability::Customers, Body::JsonObject, add_maintenance));
  router.patch(base + "/maintenance/:itemId",
               station_route(ctx, Capability::Customers, Body::JsonObject, switch_maintenance));
  router.post(base + "/recommendations",
              station_route(ctx, Capability::Customers, Body::JsonObject, add_recommendation));
  router.patch(base + "/recommendations/:recId",
               station_route(ctx, Capability::Customers, Body::JsonObject, close_recommendation));
}

}  // namespace crmapi::api
