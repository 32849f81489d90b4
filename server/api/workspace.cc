// The workspace snapshot: the station, its schedule settings, appointments, resources, branches.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "api/records.h"
#include "core/time.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Appointments from this far back are in the snapshot (the most recent ones first when there are more),
// so recent history shows in the calendar and the work orders list finds the appointments of recent orders.
constexpr std::int64_t kSnapshotHistoryDays = 45;
// At most this many past appointments are kept; when the window holds more, the oldest are
// dropped.
constexpr int kSnapshotHistoryLimit = 1000;
// Upcoming appointments are taken from today on, the nearest first; a cut says so.
constexpr int kSnapshotUpcomingLimit = 3000;

// Schedule settings of the station as JSON, or null when the station has no settings row. The
// timezone is fixed here, not read from the table.
json schedule_config(store::Connection& db, const std::string& station_id) {
  auto query = db.prepare(
      "SELECT enabled, week_days, opens_minute, closes_minute, step_minutes, duration_min, horizon_days "
      "FROM schedule_settings WHERE station_id = ?1");
  query.bind(1, station_id);
  if (!query.step()) return nullptr;
  json config = {{"enabled", query.integer(0) != 0},  {"weekDays", query.text(1)},
                 {"opensMinute", query.integer(2)},   {"closesMinute", query.integer(3)},
                 {"stepMinutes", query.integer(4)},   {"durationMin", query.integer(5)},
                 {"horizonDays", query.integer(6)},   {"timezone", "Europe/Moscow"}};
  query.run();
  return config;
}

http::Response snapshot(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  store::Transaction tx(db, store::TxMode::Deferred);  // one consistent read

  // center carries the station's id and name from the call scope, not from a query.
  json out = {{"center", {{"id", scope.station_id}, {"name", scope.station_name}}}};
  out["config"] = schedule_config(db, scope.station_id);

  {
    // Reads the station's external booking provider (null when unset) and whether external booking
    // is blocked.
    auto query = db.prepare("SELECT external_provider, external_blocked FROM stations WHERE id = ?1");
    query.bind(1, scope.station_id);
    query.step();
    out["externalProvider"] = text_or_null(query, 0);
    out["externalBlocked"] = query.integer(1) != 0;
    query.run();
  }

  json appointments = json::array();
  // Both appointment windows split at the start of today in Moscow time: history lies strictly
  // before it, upcoming appointments from it on.
  std::int64_t today = core::moscow_day_start(core::now_ms());
  {
    // Sorting newest first with LIMIT keeps the most recent past appointments when there are more
    // than the limit; the reverse below restores ascending order.
    auto query = db.prepare(std::string("SELECT ") + std::string(kAppointmentColumns) +
                            " FROM appointments a WHERE a.station_id = ?1 AND a.starts_at >= ?2 AND a.starts_at < ?3 "
                            "ORDER BY a.starts_at DESC, a.id DESC LIMIT ?4");
    query.bind(1, scope.station_id)
        .bind(2, today - kSnapshotHistoryDays * core::kDayMs)
        .bind(3, today)
        .bind(4, kSnapshotHistoryLimit);
    while (query.step()) appointments.push_back(appointment_json(query));
    // After the reverse the past part runs oldest to newest, and the upcoming appointments
    // appended next continue the same ascending order, so the whole array is chronological.
    std::reverse(appointments.begin(), appointments.end());
  }
  bool truncated = false;
  {
    auto query = db.prepare(std::string("SELECT ") + std::string(kAppointmentColumns) +
                            " FROM appointments a WHERE a.station_id = ?1 AND a.starts_at >= ?2 "
                            "ORDER BY a.starts_at, a.id LIMIT ?3");
    // Asking for one row more than the limit shows whether anything was cut, with no count query.
    // With 3001 upcoming rows, the 3001st only sets truncated and is not added.
    query.bind(1, scope.station_id).bind(2, today).bind(3, kSnapshotUpcomingLimit + 1);
    int upcoming = 0;
    while (query.step()) {
      if (++upcoming > kSnapshotUpcomingLimit) {
        truncated = true;
        break;
      }
      appointments.push_back(appointment_json(query));
    }
  }
  out["appointmentsTruncated"] = truncated;
  out["appointmentsLimit"] = kSnapshotUpcomingLimit;
  out["appointments"] = std::move(appointments);

  json resources = json::array();
  {
    auto query = db.prepare(std::string("SELECT ") + std::string(kResourceColumns) +
                            " FROM resources r WHERE r.station_id = ?1 ORDER BY r.kind DESC, r.sort_order, r.name");
    query.bind(1, scope.station_id);
    while (query.step()) resources.push_back(resource_json(query));
  }
  out["resources"] = std::move(resources);

  json durations = json::array();
  {
    auto query = db.prepare(
        "SELECT subcategory_id, duration_min FROM work_durations WHERE station_id = ?1 ORDER BY subcategory_id");
    query.bind(1, scope.station_id);
    while (query.step()) durations.push_back({{"subcategoryId", query.text(0)}, {"durationMin", query.integer(1)}});
  }
  out["durations"] = std::move(durations);

  json branches = json::array();
  {
    auto query = db.prepare(
        "SELECT id, name, address, is_main FROM branches WHERE station_id = ?1 ORDER BY is_main DESC, name");
    query.bind(1, scope.station_id);
    while (query.step()) {
      branches.push_back(
          {{"id", query.text(0)}, {"name", query.text(1)}, {"address", query.text(2)}, {"isMain", query.integer(3) != 0}});
    }
  }
  out["branches"] = std::move(branches);
  tx.commit();
  return http::json_reply(200, out);
}

}  // namespace

void register_workspace_routes(http::Router& router, ApiContext& ctx) {
  router.get("/partner/native-crm", station_route(ctx, http::Capability::Calendar, Body::None, snapshot));
}

}  // namespace crmapi::api
