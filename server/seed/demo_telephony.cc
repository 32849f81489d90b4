/*
 * Seeds the exchange's call journal and the station's webhook connection: fixed demo calls over
 * the last ten days and optional bulk calls over a year. Each call goes through
 * api::place_phone_call, which returns the call id, and then gets a telephony_events row tied to
 * that id. Both call seeders create a fresh connection id per run rather than reading the stored
 * connection.
 */
#include "seed/demo_telephony.h"

#include <algorithm>
#include <vector>

#include "api/lead_intake.h"
#include "api/telephony_signature.h"
#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::seed {

namespace {

// days_ago and minute_of_day are added to the start of the current Moscow day to get the call's
// time.
struct DemoCall {
  int days_ago;
  int minute_of_day;  // Moscow time
  const char* phone;  // "" for the phone of an open demo lead
  const char* direction;
  const char* outcome;
  int duration;  // -1 for none
  const char* notes;
  bool recording;
};

}  // namespace

void seed_telephony_calls(store::Connection& db, const std::string& station_id, std::int64_t now_ms) {
  std::vector<std::string> lead_phones;
  {
    // Up to two open leads that have a phone, oldest first. Their numbers alternate on the calls
    // whose phone is empty.
    auto query = db.prepare(
        "SELECT phone FROM leads WHERE station_id = ?1 AND phone <> '' AND stage IN ('NEW', 'CONTACTED', 'QUOTED') "
        "ORDER BY created_at, id LIMIT 2");
    query.bind(1, station_id);
    while (query.step()) lead_phones.push_back(query.text(0));
  }
  const DemoCall calls[] = {
      {9, 10 * 60 + 5, "+79161230001", "INBOUND", "ANSWERED", 184, "Записать на диагностику подвески", true},
      {8, 23 * 60 + 30, "+79161230002", "INBOUND", "MISSED", 0, "", false},
      {8, 23 * 60 + 50, "+79161230002", "OUTBOUND", "ANSWERED", 72, "Перезвонили, клиент приедет в пятницу", false},
      {6, 12 * 60 + 40, "", "INBOUND", "BUSY", -1, "", false},
      {5, 15 * 60 + 12, "", "OUTBOUND", "NO_ANSWER", 0, "", false},
      {4, 9 * 60 + 58, "+79161230003", "INBOUND", "NO_ANSWER", 0, "", false},
      {3, 17 * 60 + 21, "+79161230004", "INBOUND", "OTHER", 12, "Сбросили после приветствия", false},
      {2, 11 * 60 + 3, "+79161230005", "OUTBOUND", "ANSWERED", 305, "Согласовали стоимость замены ремня ГРМ", true},
      {1, 14 * 60 + 47, "+79161230006", "INBOUND", "MISSED", 0, "", false},
      {1, 15 * 60 + 2, "+79161230006", "OUTBOUND", "ANSWERED", 95, "Перезвонили: нужен шиномонтаж", false},
      {0, 9 * 60 + 15, "+79161230001", "INBOUND", "ANSWERED", 61, "Уточнил время записи", false},
  };
  std::string connection = core::new_uuid();
  std::size_t next_lead_phone = 0;
  for (const DemoCall& c : calls) {
    std::string phone = c.phone;
    if (phone.empty()) {
      // With no such lead, calls without a phone are skipped, so fewer than eleven calls may be
      // placed.
      if (lead_phones.empty()) continue;
      phone = lead_phones[next_lead_phone++ % lead_phones.size()];
    }
    // For example, days_ago 1 and minute 14 * 60 + 47 = 887 give yesterday's Moscow midnight plus
    // 887 minutes, 14:47.
    std::int64_t at = core::moscow_day_start(now_ms) - c.days_ago * core::kDayMs + c.minute_of_day * 60'000LL;
    // Today's calls scheduled later than now are moved to one minute before now, so none lies in
    // the future.
    if (at > now_ms) at = now_ms - 60'000;
    // A duration of -1 becomes no duration at all, unlike 0.
    api::NewCall call{c.direction, c.outcome, c.notes,
                      c.duration < 0 ? std::nullopt : std::optional<std::int64_t>(c.duration), at};
    auto placed = api::place_phone_call(db, station_id, phone, call);
    // Recorded calls get a reference built from the call time in seconds; the others store NULL.
    db.prepare(
          "INSERT INTO telephony_events (connection_id, event_id, station_id, call_id, phone, recording_reference, "
          "occurred_at, received_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)")
        .bind(1, connection)
        .bind(2, "demo-" + core::new_uuid())
        .bind(3, station_id)
        .bind(4, placed.call_id)
        .bind(5, phone)
        .bind(6, c.recording ? std::optional<std::string>("rec-" + std::to_string(at / 1000)) : std::nullopt)
        .bind(7, at)
        .run();
  }
}

void seed_telephony_volume(store::Connection& db, const std::string& station_id, std::int64_t now_ms, int count) {
  static constexpr const char* kOutcomes[] = {"ANSWERED", "ANSWERED", "MISSED", "NO_ANSWER", "BUSY", "OTHER"};
  std::string connection = core::new_uuid();
  constexpr std::int64_t kYearMs = 365 * core::kDayMs;
  for (int i = 0; i < count; ++i) {
    // (i * 7919) % 600 yields at most 600 distinct numbers. For example, i = 1 gives 7919 % 600 =
    // 119, which is +79031000119.
    std::string phone = "+7903" + std::to_string(1000000 + (i * 7919) % 600);
    // Calls are evenly spaced from a year ago; with count 100 the step is 3.65 days. max guards
    // the division, although a count below one runs no iteration.
    std::int64_t at = now_ms - kYearMs + (kYearMs / std::max(1, count)) * i;
    // Outcomes cycle in sixes, so two in six calls are answered. Only answered calls get a
    // duration, of 30 to 329 seconds.
    const char* outcome = kOutcomes[i % 6];
    // Every fifth call (i = 0, 5, 10, …) is outbound.
    api::NewCall call{i % 5 == 0 ? "OUTBOUND" : "INBOUND", outcome, "",
                      std::string(outcome) == "ANSWERED" ? std::optional<std::int64_t>(30 + i % 300) : std::nullopt, at};
    auto placed = api::place_phone_call(db, station_id, phone, call);
    // Event ids are volume-0, volume-1 and so on, derived from i alone.
    db.prepare(
          "INSERT INTO telephony_events (connection_id, event_id, station_id, call_id, phone, occurred_at, received_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)")
        .bind(1, connection)
        .bind(2, "volume-" + std::to_string(i))
        .bind(3, station_id)
        .bind(4, placed.call_id)
        .bind(5, phone)
        .bind(6, at)
        .run();
  }
}

DemoWebhook issue_demo_webhook(store::Connection& db, const std::string& station_id,
                               const api::suppliers::SecretKey& key, std::int64_t now_ms) {
  // Starts with a new id and a new plain secret; only the sealed form is stored.
  DemoWebhook out{core::new_uuid(), api::telephony::new_secret()};
  // Upsert on station_id: an existing row keeps its id and enabled flag and gets only the new
  // sealed secret and time.
  db.prepare(
        "INSERT INTO telephony_connections (id, station_id, secret_sealed, enabled, updated_at) VALUES (?1, ?2, ?3, 1, ?4) "
        "ON CONFLICT (station_id) DO UPDATE SET secret_sealed = excluded.secret_sealed, updated_at = excluded.updated_at")
      .bind(1, out.connection_id)
      .bind(2, station_id)
      .bind(3, key.seal(out.secret))
      .bind(4, now_ms)
      .run();
  // Re-read so connection_id is the stored row's id. When the row already existed, this replaces
  // the freshly generated id.
  auto query = db.prepare("SELECT id FROM telephony_connections WHERE station_id = ?1");
  query.bind(1, station_id);
  if (query.step()) out.connection_id = query.text(0);
  return out;
}

}  // namespace crmapi::seed
