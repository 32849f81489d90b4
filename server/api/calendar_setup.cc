// Calendar set-up: schedule settings, bays and masters, durations of works.
#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "api/calendar_rules.h"
#include "api/calendar_slots.h"
#include "api/records.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

namespace {

// How many bays and masters (active or not) one station may have.
constexpr std::int64_t kMaxResources = 60;


using nlohmann::json;

// Counts appointments that have not ended yet, including ones already under way. A null resource
// matches every bay and master in the station. Otherwise a given id matches as either the bay or
// the master.
bool future_bookings(store::Connection& db, const std::string& station_id, const std::optional<std::string>& resource) {
  auto query = db.prepare(
      "SELECT 1 FROM appointments WHERE station_id = ?1 AND ends_at > ?2 AND status NOT IN ('DONE', 'CANCELLED') "
      "AND (?3 IS NULL OR resource_id = ?3 OR master_id = ?3) LIMIT 1");
  query.bind(1, station_id).bind(2, core::now_ms()).bind(3, resource);
  return query.has_row();
}

// The ranges are only a first bound. stepMinutes must also be one of five values, and closing must
// come after opening. For example, opensMinute 540 with closesMinute 1080 is a day from 09:00 to
// 18:00.
http::Response save_settings(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto enabled = fields.boolean("enabled", http::Presence::Required);
  auto opens = fields.integer("opensMinute", http::Presence::Required, 0, 1439);
  auto closes = fields.integer("closesMinute", http::Presence::Required, 1, 1440);
  auto step = fields.integer("stepMinutes", http::Presence::Required, 15, 120);
  auto duration = fields.integer("durationMin", http::Presence::Required, 15, 480);
  auto horizon = fields.integer("horizonDays", http::Presence::Required, 1, 45);
  if (!fields.ok()) return *fields.error();
  if (*step != 15 && *step != 30 && *step != 60 && *step != 90 && *step != 120) {
    return http::error_reply(400, "VALIDATION_ERROR", "stepMinutes must be one of 15, 30, 60, 90, 120");
  }
  if (*closes <= *opens) return http::error_reply(400, "VALIDATION_ERROR", "closesMinute must be after opensMinute");
  auto days = fields.integers("weekDays", http::Presence::Required, 1, 7, 7);
  if (!fields.ok()) return *fields.error();
  std::string days_text;
  // Joins the days with a trailing comma, for example "1,3,5,", so that parse_week_days can read
  // them back. The stored text comes from week_days_text, not from this string.
  for (std::int64_t day : *days) days_text += std::to_string(day) + ",";

  const std::string& station = scope.station_id;
  // Immediate mode takes the write lock before the checks, so no booking can arrive between the
  // check and the save. A return before commit() leaves the transaction uncommitted.
  store::Transaction tx(db, store::TxMode::Immediate);
  Schedule before = load_schedule(db, station);
  // Only turning the calendar on is refused while an external CRM holds the station. Saving it as
  // off goes through.
  if (*enabled && external_crm_blocks(db, station)) return http::error_reply(409, "EXTERNAL_CRM_ACTIVE");
  // Switching off is checked only when the calendar was on before, and it fails if even one future
  // or ongoing booking exists.
  if (before.enabled && !*enabled && future_bookings(db, station, std::nullopt)) {
    return http::error_reply(409, "FUTURE_BOOKINGS_EXIST");
  }
  Schedule after{*enabled,
                 parse_week_days(days_text),
                 static_cast<int>(*opens),
                 static_cast<int>(*closes),
                 static_cast<int>(*step),
                 static_cast<int>(*duration),
                 static_cast<int>(*horizon)};
  // Upsert with one row per station, so the first save creates the settings and later saves
  // overwrite every field.
  db.prepare(
        "INSERT INTO schedule_settings (station_id, enabled, week_days, opens_minute, closes_minute, step_minutes, "
        "duration_min, horizon_days, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
        "ON CONFLICT (station_id) DO UPDATE SET enabled = ?2, week_days = ?3, opens_minute = ?4, closes_minute = ?5, "
        "step_minutes = ?6, duration_min = ?7, horizon_days = ?8, updated_at = ?9")
      .bind(1, station).bind(2, after.enabled).bind(3, week_days_text(after.week_days)).bind(4, after.opens_minute)
      .bind(5, after.closes_minute).bind(6, after.step_minutes).bind(7, after.duration_min)
      .bind(8, after.horizon_days).bind(9, core::now_ms())
      .run();
  tx.commit();
  return http::json_reply(200, schedule_json(after));
}

// Expects the row to exist. Callers insert it or check it earlier in the same transaction.
json load_resource(store::Connection& db, const std::string& id) {
  auto query = db.prepare(std::string("SELECT ") + std::string(kResourceColumns) + " FROM resources r WHERE r.id = ?1");
  query.bind(1, id);
  query.step();
  json out = resource_json(query);
  query.run();
  return out;
}

http::Response add_resource(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto name = fields.text("name", http::Presence::Required, 80, 1);
  auto kind = fields.code("kind", http::Presence::Required, {"POST", "MASTER"});
  auto branch = fields.text("branchId", http::Presence::Optional, 64);
  if (!fields.ok()) return *fields.error();
  const std::string& station = scope.station_id;
  store::Transaction tx(db, store::TxMode::Immediate);
  // A non-empty branchId must belong to this station. An empty string is treated the same as
  // leaving the field out.
  if (branch && !branch->empty()) {
    auto query = db.prepare("SELECT 1 FROM branches WHERE id = ?1 AND station_id = ?2");
    query.bind(1, *branch).bind(2, station);
    bool found = query.has_row();
    if (!found) return http::error_reply(400, "BRANCH_NOT_FOUND");
  } else {
    // A station's first branch is its main one; new bays and masters belong there unless told otherwise.
    auto query = db.prepare("SELECT id FROM branches WHERE station_id = ?1 ORDER BY is_main DESC, created_at LIMIT 1");
    query.bind(1, station);
    branch = query.step() ? query.opt_text(0) : std::nullopt;
    query.run();
  }
  {
    // The limit counts inactive resources too, so switching one off frees no place.
    auto count = db.prepare("SELECT COUNT(*) FROM resources WHERE station_id = ?1");
    count.bind(1, station);
    count.step();
    bool full = count.integer(0) >= kMaxResources;
    count.run();
    if (full) return http::error_reply(409, "RESOURCE_LIMIT");
  }
  std::int64_t order = 0;
  {
    // Next position at the end of the list. An empty station starts at 0, since -1 + 1 = 0; if the
    // highest sort_order is 4, the new one gets 5.
    auto query = db.prepare("SELECT COALESCE(MAX(sort_order), -1) + 1 FROM resources WHERE station_id = ?1");
    query.bind(1, station);
    query.step();
    order = query.integer(0);
    query.run();
  }
  std::string id = core::new_uuid();
  db.prepare(
        "INSERT INTO resources (id, station_id, branch_id, name, kind, active, sort_order, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6, ?7)")
      .bind(1, id).bind(2, station).bind(3, branch).bind(4, *name).bind(5, *kind).bind(6, order)
      .bind(7, core::now_ms())
      .run();
  // Read back inside the transaction so the reply shows the stored row.
  json out = load_resource(db, id);
  tx.commit();
  return http::json_reply(201, out);
}

http::Response switch_resource(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto active = fields.boolean("active", http::Presence::Required);
  if (!fields.ok()) return *fields.error();
  const std::string& station = scope.station_id;
  const std::string& id = req.params.at("id");
  store::Transaction tx(db, store::TxMode::Immediate);
  {
    auto query = db.prepare("SELECT 1 FROM resources WHERE id = ?1 AND station_id = ?2");
    query.bind(1, id).bind(2, station);
    bool found = query.has_row();
    if (!found) return http::error_reply(404, "RESOURCE_NOT_FOUND");
  }
  // Only deactivation is refused while the resource has live bookings as bay or master.
  // Reactivation always goes through.
  if (!*active && future_bookings(db, station, id)) return http::error_reply(409, "RESOURCE_HAS_BOOKINGS");
  db.prepare("UPDATE resources SET active = ?3 WHERE id = ?1 AND station_id = ?2")
      .bind(1, id).bind(2, station).bind(3, *active)
      .run();
  json out = load_resource(db, id);
  tx.commit();
  return http::json_reply(200, out);
}

http::Response save_duration(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto duration = fields.integer("durationMin", http::Presence::Required, 15, 480);
  if (!fields.ok()) return *fields.error();
  // The id is checked only for length, not against a known subcategory.
  const std::string& subcategory = req.params.at("subcategoryId");
  if (subcategory.empty() || subcategory.size() > 100) {
    return http::error_reply(400, "VALIDATION_ERROR", "subcategoryId must be 1 to 100 characters");
  }
  // Single upsert with no transaction: a repeated call overwrites the duration.
  db.prepare(
         "INSERT INTO work_durations (station_id, subcategory_id, duration_min) VALUES (?1, ?2, ?3) "
         "ON CONFLICT (station_id, subcategory_id) DO UPDATE SET duration_min = ?3")
      .bind(1, scope.station_id).bind(2, subcategory).bind(3, *duration)
      .run();
  return http::json_reply(200, {{"subcategoryId", subcategory}, {"durationMin", *duration}});
}

}  // namespace

// Every route needs the CalendarSetup capability and a JSON object body, and each handler acts on
// the caller's station.
void register_calendar_setup_routes(http::Router& router, ApiContext& ctx) {
  router.put("/partner/native-crm/settings", station_route(ctx, http::Capability::CalendarSetup, Body::JsonObject, save_settings));
  router.post("/partner/native-crm/resources", station_route(ctx, http::Capability::CalendarSetup, Body::JsonObject, add_resource));
  router.patch("/partner/native-crm/resources/:id", station_route(ctx, http::Capability::CalendarSetup, Body::JsonObject, switch_resource));
  router.put("/partner/native-crm/durations/:subcategoryId",
             station_route(ctx, http::Capability::CalendarSetup, Body::JsonObject, save_duration));
}

}  // namespace crmapi::api
