/*
 * Adds a missed inbound call to each of three demo leads, found by phone on the station, and for
 * one of them an answered outbound call back twenty minutes later. A phone with no matching lead
 * is skipped without error.
 */
#include "seed/demo_calendar.h"

#include "core/crypto.h"

namespace crmapi::seed {

void seed_calendar_demo(store::Connection& db, const std::string& station_id, std::int64_t now) {
  struct MissedSeed {
    const char* phone;
    std::int64_t minutes_ago;
    bool called_back;
  };
  // Each entry gives a lead phone, how many minutes before now the missed call happened, and
  // whether a callback follows it.
  const MissedSeed calls[] = {{"+79165550101", 50, false}, {"+79265550303", 25, false}, {"+79035550202", 300, true}};
  for (const MissedSeed& call : calls) {
    auto lead = db.prepare("SELECT id FROM leads WHERE station_id = ?1 AND phone = ?2 LIMIT 1");
    lead.bind(1, station_id).bind(2, call.phone);
    // No lead with this phone on the station means no call rows for it.
    if (!lead.step()) continue;
    std::string lead_id = lead.text(0);
    lead.run();
    // Minutes become milliseconds: 50 minutes ago is now minus 3,000,000.
    std::int64_t at = now - call.minutes_ago * 60 * 1000;
    auto insert = [&](const char* direction, const char* outcome, const char* notes, std::int64_t when) {
      db.prepare(
            "INSERT INTO lead_calls (id, station_id, lead_id, direction, outcome, notes, occurred_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
          .bind(1, core::new_uuid()).bind(2, station_id).bind(3, lead_id).bind(4, direction).bind(5, outcome)
          .bind(6, notes).bind(7, when)
          .run();
    };
    insert("INBOUND", "MISSED", "", at);
    // The callback lands 20 minutes after the miss, so the entry from 300 minutes ago gets an
    // answered call 280 minutes ago.
    if (call.called_back) insert("OUTBOUND", "ANSWERED", "Перезвонили, договорились о визите.", at + 20 * 60 * 1000);
  }
}

}  // namespace crmapi::seed
