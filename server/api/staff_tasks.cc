// The staff workspace: the appointments an employee may see (a mechanic his master's only, the
// dispatcher and the station's managers all), assigning masters, the fixed status path and the task
// card with the master's comment.
#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "api/staff_routes.h"
#include "api/staff_rules.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Upper limit on the notes text, passed to the field reader in save_notes.
constexpr std::size_t kMaxNotesChars = 1000;
// "Все записи" reaches this far back; older appointments are history, not tasks.
constexpr std::int64_t kHistoryDays = 30;

// A mechanic sees only his master's appointments; a mechanic without a master sees none.
std::optional<std::string> master_filter(const http::StationScope& scope) {
  // A caller with the Dispatch capability gets no filter, which is the case the "?3 IS NULL"
  // clause in the queries lets through, so all of the station's appointments are visible. Anyone
  // else gets his master id as text, and only rows whose master_id equals it pass.
  if (http::scope_allows(scope, http::Capability::Dispatch)) return std::nullopt;
  return scope.master_resource_id.value_or("");
}

// Only the columns the handlers check; they are read by position from the first six entries of
// kColumns.
struct StaffAppointment {
  std::string id;
  std::int64_t starts_at = 0;
  std::int64_t ends_at = 0;
  std::string status;
  std::optional<std::string> master_id;
  std::optional<std::string> request_id;
};

// The order of these columns is the contract for the readers: staff_appointment reads positions
// 0–5, list_json reads 6–8 and visible_appointment reads 9. A column added or moved here must be
// moved in those readers too.
constexpr std::string_view kColumns =
    "a.id, a.starts_at, a.ends_at, a.status, a.master_id, a.request_id, a.client_name, a.car_label, a.work_label, "
    "a.notes";

StaffAppointment staff_appointment(const store::Statement& row) {
  return {row.text(0), row.integer(1), row.integer(2), row.text(3), row.opt_text(4), row.opt_text(5)};
}

// The list item leaves out the notes; only visible_appointment adds them, for the task card and
// the replies to writes.
json list_json(const store::Statement& row) {
  StaffAppointment a = staff_appointment(row);
  return {{"id", a.id},
          {"startsAt", core::iso_moscow(a.starts_at)},
          {"endsAt", core::iso_moscow(a.ends_at)},
          {"clientName", row.text(6)},
          {"carLabel", row.text(7)},
          {"workLabel", row.text(8)},
          {"status", a.status},
          {"masterId", a.master_id ? json(*a.master_id) : json(nullptr)},
          {"requestId", a.request_id ? json(*a.request_id) : json(nullptr)}};
}

// The appointment when the caller may see it; another master's is as good as missing.
std::optional<StaffAppointment> visible_appointment(store::Connection& db, const http::StationScope& scope,
                                                    const std::string& id, json* out = nullptr) {
  // The station and the master filter sit in the same WHERE as the id. An appointment of another
  // station or another master therefore yields no row, and the caller answers 404, not 403.
  auto query = db.prepare("SELECT " + std::string(kColumns) +
                          " FROM appointments a WHERE a.id = ?1 AND a.station_id = ?2 "
                          "AND (?3 IS NULL OR a.master_id = ?3)");
  query.bind(1, id).bind(2, scope.station_id).bind(3, master_filter(scope));
  if (!query.step()) return std::nullopt;
  StaffAppointment found = staff_appointment(query);
  // The reply JSON is built from the same row before the statement is finished, so the check and
  // the reply cannot disagree.
  if (out) {
    *out = list_json(query);
    (*out)["notes"] = query.text(9);
  }
  query.run();
  return found;
}

http::Response not_found() { return http::error_reply(404, "APPOINTMENT_NOT_FOUND"); }

http::Response list(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // The window starts at Moscow midnight of today minus 30 whole days. If the request comes on the
  // 31st at 15:00 Moscow time, the list starts at 00:00 on the 1st. Ordering by id after starts_at
  // keeps appointments that start together in a stable order.
  std::int64_t from = core::moscow_day_start(core::now_ms()) - kHistoryDays * core::kDayMs;
  auto query = db.prepare("SELECT " + std::string(kColumns) +
                          " FROM appointments a WHERE a.station_id = ?1 AND a.starts_at >= ?2 "
                          "AND (?3 IS NULL OR a.master_id = ?3) ORDER BY a.starts_at, a.id");
  query.bind(1, scope.station_id).bind(2, from).bind(3, master_filter(scope));
  json out = json::array();
  while (query.step()) out.push_back(list_json(query));
  return http::json_reply(200, out);
}

// Inactive masters are listed too, with "active": false; assign accepts only active ones.
http::Response masters(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto query = db.prepare(
      "SELECT id, name, active FROM resources WHERE station_id = ?1 AND kind = 'MASTER' ORDER BY sort_order, name");
  query.bind(1, scope.station_id);
  json out = json::array();
  while (query.step()) out.push_back({{"id", query.text(0)}, {"name", query.text(1)}, {"active", query.integer(2) != 0}});
  return http::json_reply(200, out);
}

http::Response assign(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // There are three cases. A missing key gives 400, null clears the assignment, and a string
  // assigns that master; any other JSON type is rejected.
  if (!body.contains("masterId")) return http::error_reply(400, "VALIDATION_ERROR", "masterId is required");
  const json& given = body["masterId"];
  if (!given.is_null() && !given.is_string()) {
    return http::error_reply(400, "VALIDATION_ERROR", "masterId must be an id or null");
  }
  std::optional<std::string> master_id;
  if (given.is_string()) master_id = given.get<std::string>();

  // The read, the checks and the update run in one immediate transaction. Any early return leaves
  // before commit(), so nothing is written.
  store::Transaction tx(db, store::TxMode::Immediate);
  auto appointment = visible_appointment(db, scope, req.params.at("id"));
  if (!appointment) return not_found();
  if (appointment->status == "DONE" || appointment->status == "CANCELLED") {
    return http::error_reply(409, "APPOINTMENT_CLOSED");
  }
  // Only a new master is checked. Passing the appointment's own id lets master_conflict leave this
  // appointment out when it looks for overlaps, so reassigning to the same master is not reported
  // as busy.
  if (master_id) {
    auto master = db.prepare(
        "SELECT 1 FROM resources WHERE id = ?1 AND station_id = ?2 AND kind = 'MASTER' AND active = 1");
    master.bind(1, *master_id).bind(2, scope.station_id);
    if (!master.has_row()) return http::error_reply(400, "MASTER_NOT_FOUND");
    if (auto conflict = master_conflict(db, scope.station_id, *master_id, appointment->starts_at,
                                        appointment->ends_at, appointment->id)) {
      return http::error_reply(409, *conflict);
    }
  }
  db.prepare("UPDATE appointments SET master_id = ?3, updated_at = ?4 WHERE id = ?1 AND station_id = ?2")
      .bind(1, appointment->id).bind(2, scope.station_id).bind(3, master_id).bind(4, core::now_ms()).run();
  // The row is read back inside the transaction, so the reply shows exactly what was stored.
  json out;
  visible_appointment(db, scope, appointment->id, &out);
  tx.commit();
  return http::json_reply(200, out);
}

http::Response change_status(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  // The reader accepts five codes, and the single allowed step is enforced further down. An
  // ARRIVED appointment accepts only IN_PROGRESS. CANCELLED passes the reader, but it is never a
  // next step, so it ends in INVALID_TRANSITION.
  auto status = fields.code("status", http::Presence::Required, {"CONFIRMED", "ARRIVED", "IN_PROGRESS", "DONE", "CANCELLED"});
  if (!fields.ok()) return *fields.error();

  store::Transaction tx(db, store::TxMode::Immediate);
  auto appointment = visible_appointment(db, scope, req.params.at("id"));
  if (!appointment) return not_found();
  // Appointments tied to a marketplace request get their status from that request, so the staff
  // path refuses them.
  if (appointment->request_id) return http::error_reply(409, "MARKETPLACE_STATUS_VIA_REQUEST");
  // For DONE, CANCELLED or any unknown status, next_staff_status gives no value. No value never
  // equals the requested code, so these cases fall into the 409.
  if (next_staff_status(appointment->status) != *status) return http::error_reply(409, "INVALID_TRANSITION");
  db.prepare("UPDATE appointments SET status = ?3, updated_at = ?4 WHERE id = ?1 AND station_id = ?2")
      .bind(1, appointment->id).bind(2, scope.station_id).bind(3, *status).bind(4, core::now_ms()).run();
  json out;
  visible_appointment(db, scope, appointment->id, &out);
  tx.commit();
  return http::json_reply(200, out);
}

// Returns JSON null when the appointment has no work order. Additional works are appended to the
// caller's array, so the caller still gets an empty array in that case. Every query is bound to
// the station as well.
json work_order_of(store::Connection& db, const std::string& station_id, const std::string& appointment_id,
                   json& additional_works) {
  auto order = db.prepare(
      "SELECT id, number, status, diagnosis, recommendations FROM work_orders WHERE appointment_id = ?1 "
      "AND station_id = ?2");
  order.bind(1, appointment_id).bind(2, station_id);
  if (!order.step()) return nullptr;
  std::string order_id = order.text(0);
  json out = {{"id", order_id},
              {"number", order.integer(1)},
              {"status", order.text(2)},
              {"diagnosis", order.text(3)},
              {"recommendations", order.text(4)},
              {"lines", json::array()}};
  order.run();
  auto lines = db.prepare(
      "SELECT id, kind, title, quantity FROM work_order_lines WHERE order_id = ?1 AND station_id = ?2 "
      "ORDER BY sort_order, created_at, id");
  lines.bind(1, order_id).bind(2, station_id);
  // Quantity is read as a real, so fractional quantities come through unchanged.
  while (lines.step()) {
    out["lines"].push_back(
        {{"id", lines.text(0)}, {"kind", lines.text(1)}, {"title", lines.text(2)}, {"quantity", lines.real(3)}});
  }
  auto works = db.prepare(
      "SELECT id, title, status FROM additional_works WHERE order_id = ?1 AND station_id = ?2 ORDER BY created_at, id");
  works.bind(1, order_id).bind(2, station_id);
  while (works.step()) {
    additional_works.push_back({{"id", works.text(0)}, {"title", works.text(1)}, {"status", works.text(2)}});
  }
  return out;
}

http::Response task(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // Read-only, and never committed; it only groups the reads.
  store::Transaction tx(db, store::TxMode::Deferred);
  json out;
  if (!visible_appointment(db, scope, req.params.at("id"), &out)) return not_found();
  json additional_works = json::array();
  // The id comes from the visible row, so a work order is looked up only for an appointment the
  // caller may see.
  out["workOrder"] = work_order_of(db, scope.station_id, out["id"].get<std::string>(), additional_works);
  out["additionalWorks"] = std::move(additional_works);
  return http::json_reply(200, out);
}

http::Response save_notes(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  // Notes are optional. When they are missing, the stored notes are set to an empty string, which
  // clears them.
  auto notes = fields.text("notes", http::Presence::Optional, kMaxNotesChars);
  if (!fields.ok()) return *fields.error();

  store::Transaction tx(db, store::TxMode::Immediate);
  auto appointment = visible_appointment(db, scope, req.params.at("id"));
  if (!appointment) return not_found();
  // Notes of finished or cancelled appointments are frozen, the same rule assign applies.
  if (appointment->status == "DONE" || appointment->status == "CANCELLED") {
    return http::error_reply(409, "APPOINTMENT_CLOSED");
  }
  db.prepare("UPDATE appointments SET notes = ?3, updated_at = ?4 WHERE id = ?1 AND station_id = ?2")
      .bind(1, appointment->id).bind(2, scope.station_id).bind(3, notes.value_or("")).bind(4, core::now_ms()).run();
  json out;
  visible_appointment(db, scope, appointment->id, &out);
  tx.commit();
  return http::json_reply(200, out);
}

}  // namespace

// Masters and assign need Dispatch; the list, status, task card and notes need Tasks. The master
// filter then narrows the Tasks routes for callers without Dispatch.
void register_staff_task_routes(http::Router& router, ApiContext& ctx) {
  using http::Capability;
  const std::string base = "/partner/native-crm/staff/appointments";
  router.get(base, station_route(ctx, Capability::Tasks, Body::None, list));
  router.get("/partner/native-crm/staff/masters", station_route(ctx, Capability::Dispatch, Body::None, masters));
  router.patch(base + "/:id/assign", station_route(ctx, Capability::Dispatch, Body::JsonObject, assign));
  router.patch(base + "/:id/status", station_route(ctx, Capability::Tasks, Body::JsonObject, change_status));
  router.get(base + "/:id/task", station_route(ctx, Capability::Tasks, Body::None, task));
  router.patch(base + "/:id/notes", station_route(ctx, Capability::Tasks, Body::JsonObject, save_notes));
}

}  // namespace crmapi::api
