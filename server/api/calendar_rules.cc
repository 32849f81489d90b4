/*
 * Holds the booking rules that the calendar write paths share, each as a direct SQL read or write
 * on the caller's connection and scoped by station id. Three checks answer yes or no: whether the
 * station's calendar is blocked, whether a slot clashes with a live appointment, and whether a bay
 * or master may be booked. set_lead_stage updates a lead and appends to its stage history.
 * release_lead_of_cancelled builds on it, undoing the booking stage of a lead whose appointment
 * was cancelled.
 */
#include "api/calendar_rules.h"

#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::api {

bool external_crm_blocks(store::Connection& db, const std::string& station_id) {
  auto query = db.prepare("SELECT external_blocked FROM stations WHERE id = ?1");
  query.bind(1, station_id);
  // A station with no row reads as not blocked, because step() finds nothing.
  bool blocked = query.step() && query.integer(0) != 0;
  query.run();
  return blocked;
}

bool interval_taken(store::Connection& db, const std::string& station_id, const std::string& bay_id,
                    const std::optional<std::string>& master_id, std::int64_t starts_at, std::int64_t ends_at,
                    const std::string& except_id) {
  // Half-open overlap test: 10:00–11:00 and 11:00–12:00 do not clash, since 11:00 < 11:00 is
  // false. With no master (?6 NULL) only the bay is checked.
  auto query = db.prepare(
      "SELECT 1 FROM appointments WHERE station_id = ?1 AND status <> 'CANCELLED' AND id <> ?2 "
      "AND starts_at < ?3 AND ends_at > ?4 AND (resource_id = ?5 OR (?6 IS NOT NULL AND master_id = ?6)) LIMIT 1");
  query.bind(1, station_id).bind(2, except_id).bind(3, ends_at).bind(4, starts_at).bind(5, bay_id).bind(6, master_id);
  return query.has_row();
}

bool active_resource(store::Connection& db, const std::string& station_id, const std::string& id, ResourceKind kind) {
  auto query = db.prepare("SELECT 1 FROM resources WHERE id = ?1 AND station_id = ?2 AND kind = ?3 AND active = 1");
  // Bays are stored under the kind "POST".
  query.bind(1, id).bind(2, station_id).bind(3, kind == ResourceKind::Bay ? "POST" : "MASTER");
  return query.has_row();
}

void set_lead_stage(store::Connection& db, const std::string& station_id, const std::string& lead_id,
                    const std::string& from_stage, const std::string& to_stage, const std::optional<std::string>& reason,
                    const std::string& user_id) {
  std::int64_t now = core::now_ms();
  // lost_reason changes only on a move to LOST; any other stage keeps the earlier reason. The same
  // timestamp goes into the history row.
  db.prepare(
        "UPDATE leads SET stage = ?3, lost_reason = CASE WHEN ?3 = 'LOST' THEN ?4 ELSE lost_reason END, "
        "updated_at = ?5 WHERE id = ?1 AND station_id = ?2")
      .bind(1, lead_id).bind(2, station_id).bind(3, to_stage).bind(4, reason).bind(5, now)
      .run();
  db.prepare(
        "INSERT INTO lead_stage_history (id, station_id, lead_id, from_stage, to_stage, reason, user_id, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
      .bind(1, core::new_uuid()).bind(2, station_id).bind(3, lead_id).bind(4, from_stage).bind(5, to_stage)
      .bind(6, reason).bind(7, user_id).bind(8, now)
      .run();
}

void release_lead_of_cancelled(store::Connection& db, const std::string& station_id, const std::string& appointment_id,
                               const std::string& user_id) {
  // A live work order means the appointment's work goes on, so the lead keeps both its stage and
  // its link.
  auto order = db.prepare("SELECT 1 FROM work_orders WHERE appointment_id = ?1 AND station_id = ?2 AND status <> 'CANCELLED'");
  order.bind(1, appointment_id).bind(2, station_id);
  if (order.has_row()) return;
  // Takes the most recent entry into BOOKED from a stage outside BOOKED and IN_PROGRESS, so moving
  // back and forth between those two is skipped. rowid breaks ties within one millisecond.
  auto lead = db.prepare(
      "SELECT l.id, l.stage, (SELECT h.from_stage FROM lead_stage_history h WHERE h.lead_id = l.id "
      "  AND h.to_stage = 'BOOKED' AND h.from_stage NOT IN ('BOOKED', 'IN_PROGRESS') "
      "  ORDER BY h.created_at DESC, h.rowid DESC LIMIT 1) "
      "FROM leads l WHERE l.appointment_id = ?1 AND l.station_id = ?2 AND l.stage NOT IN ('WON', 'LOST')");
  lead.bind(1, appointment_id).bind(2, station_id);
  if (!lead.step()) return;
  std::string lead_id = lead.text(0);
  std::string stage = lead.text(1);
  // Example: NEW → CONTACTED → BOOKED → IN_PROGRESS returns to CONTACTED. A lead with no such
  // history falls back to NEW.
  std::string before_booking = lead.opt_text(2).value_or("NEW");
  lead.run();
  db.prepare("UPDATE leads SET appointment_id = NULL, updated_at = ?3 WHERE id = ?1 AND station_id = ?2")
      .bind(1, lead_id).bind(2, station_id).bind(3, core::now_ms())
      .run();
  // Leads at any other open stage lose only the appointment link.
  if (stage == "BOOKED" || stage == "IN_PROGRESS") {
    set_lead_stage(db, station_id, lead_id, stage, before_booking, std::nullopt, user_id);
  }
}

}  // namespace crmapi::api
