// Telephony: the webhook's state and signing key (the owner's), and the journal of the calls the
// station's exchange reported.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "api/records.h"
#include "api/row_writer.h"
#include "api/telephony_signature.h"
#include "core/crypto.h"
#include "core/json_writer.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Enough for a busy station's several years; the journal filters on screen.
constexpr int kJournalLimit = 50000;
// About what one call takes in the journal's answer, to size it once.
constexpr std::size_t kBytesPerCall = 360;

// Reply used when settings carry no supplier_key, so no secret can be sealed or opened.
http::Response no_key() {
  return http::error_reply(503, "SECRET_ENCRYPTION_NOT_CONFIGURED", "The server has no key for integration secrets");
}

// Builds the connection state for one station. All four fields stay false or null when the station
// has no row. Otherwise the webhook address is the public origin plus "/telephony/webhook/" and
// the row id, the same id the webhook route looks the connection up by.
json state_json(const ApiContext& ctx, store::Connection& db, const std::string& station_id) {
  auto query = db.prepare("SELECT id, enabled, updated_at FROM telephony_connections WHERE station_id = ?1");
  query.bind(1, station_id);
  json out = {{"connected", false}, {"enabled", false}, {"endpoint", nullptr}, {"updatedAt", nullptr}};
  if (query.step()) {
    out["connected"] = true;
    out["enabled"] = query.integer(1) != 0;
    out["endpoint"] = ctx.settings().public_origin + "/telephony/webhook/" + query.text(0);
    out["updatedAt"] = core::iso_moscow(query.integer(2));
  }
  query.run();
  return out;
}

http::Response state(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  return http::json_reply(200, state_json(ctx, db, scope.station_id));
}

// Issues a new secret; the connection keeps its id (and address), the old secret stops at once. The
// screens send no body or an empty object; a body that is sent must be a JSON object.
http::Response rotate(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // A non-empty body is only validated and its parsed contents are not used. A parse failure is
  // returned before the key check.
  if (!req.body.empty()) {
    if (auto parsed = http::parse_json_object(req); !parsed) return parsed.error();
  }
  if (!ctx.settings().supplier_key) return no_key();
  // The plain secret leaves the server only in this reply. The table keeps it sealed with
  // supplier_key, so a lost secret can only be replaced by rotating again.
  std::string secret = telephony::new_secret();
  std::string sealed = ctx.settings().supplier_key->seal(secret);
  std::int64_t now = core::now_ms();
  store::Transaction tx(db, store::TxMode::Immediate);
  // On a station's first rotation this inserts an enabled row with a fresh id. Later rotations hit
  // the station_id conflict and change only the sealed secret and the time, so the id, the
  // endpoint built from it and the enabled flag stay as they were.
  db.prepare(
        "INSERT INTO telephony_connections (id, station_id, secret_sealed, enabled, updated_at) "
        "VALUES (?1, ?2, ?3, 1, ?4) "
        "ON CONFLICT (station_id) DO UPDATE SET secret_sealed = excluded.secret_sealed, updated_at = excluded.updated_at")
      .bind(1, core::new_uuid())
      .bind(2, scope.station_id)
      .bind(3, sealed)
      .bind(4, now)
      .run();
  // State is read inside the transaction, so the reply shows the row just written.
  json out = state_json(ctx, db, scope.station_id);
  tx.commit();
  out["signingSecret"] = secret;
  return http::json_reply(200, out);
}

http::Response set_enabled(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto enabled = fields.boolean("enabled", http::Presence::Required);
  if (!fields.ok()) return *fields.error();
  store::Transaction tx(db, store::TxMode::Immediate);
  auto update = db.prepare("UPDATE telephony_connections SET enabled = ?2, updated_at = ?3 WHERE station_id = ?1");
  update.bind(1, scope.station_id).bind(2, *enabled).bind(3, core::now_ms()).run();
  // No row means the station never issued a secret, so there is nothing to switch. The 409 is
  // returned without commit.
  if (db.changes() == 0) return http::error_reply(409, "TELEPHONY_NOT_CONNECTED");
  json out = state_json(ctx, db, scope.station_id);
  tx.commit();
  return http::json_reply(200, out);
}

// Columns of the journal query.
enum CallColumn : int {
  // Values follow the SELECT's column order, 0 through 12. Reordering either side without the
  // other misreads columns.
  kCallId, kOccurredAt, kDirection, kOutcome, kDuration, kNotes, kHasRecording,
  kLeadId, kLeadName, kLeadPhone, kCarLabel, kCustomerId, kAppointmentId,
};

// A busy station's journal is tens of thousands of calls: written straight out, not built as a tree.
http::Response calls(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // Each event joins to its lead_calls row and to a lead of the same station. Rows come newest
  // first, with the call id breaking ties, and are capped at kJournalLimit.
  auto query = db.prepare(
      "SELECT c.id, c.occurred_at, c.direction, c.outcome, c.duration_seconds, c.notes, "
      " e.recording_reference IS NOT NULL, l.id, l.name, l.phone, l.car_label, l.customer_id, l.appointment_id "
      "FROM telephony_events e JOIN lead_calls c ON c.id = e.call_id "
      "JOIN leads l ON l.id = c.lead_id AND l.station_id = e.station_id "
      "WHERE e.station_id = ?1 ORDER BY c.occurred_at DESC, c.id LIMIT ?2");
  query.bind(1, scope.station_id).bind(2, kJournalLimit);
  std::size_t count = 0;
  {
    // The count covers every event of the station, before the join and the cap, and only sizes the
    // writer's buffer. For example, 1,000 events reserve 360,000 bytes, and the cap keeps the
    // reservation at most 50,000 × 360 = 18,000,000 bytes.
    auto counted = db.prepare("SELECT COUNT(*) FROM telephony_events WHERE station_id = ?1");
    counted.bind(1, scope.station_id);
    if (counted.step()) count = static_cast<std::size_t>(counted.integer(0));
    counted.run();
  }
  core::JsonWriter out(std::min<std::size_t>(count, kJournalLimit) * kBytesPerCall);
  out.begin_object().key("calls").begin_array();
  while (query.step()) {
    std::string notes = query.text(kNotes);
    out.begin_object()
        .field("id", query.text(kCallId))
        .field("occurredAt", core::iso_moscow(query.integer(kOccurredAt)))
        .field("direction", query.text(kDirection))
        .field("outcome", query.text(kOutcome));
    write_integer_or_null(out, "durationSeconds", query, kDuration);
    out.key("notes");
    // Empty notes text is written as null rather than as "".
    if (notes.empty()) {
      out.null();
    } else {
      out.value(notes);
    }
    out.field("hasRecordingReference", query.integer(kHasRecording) != 0);
    out.key("lead").begin_object().field("id", query.text(kLeadId)).field("name", query.text(kLeadName))
        .field("phone", query.text(kLeadPhone));
    write_text_or_null(out, "carLabel", query, kCarLabel);
    write_text_or_null(out, "customerId", query, kCustomerId);
    write_text_or_null(out, "appointmentId", query, kAppointmentId);
    out.end_object().end_object();
  }
  out.end_array().end_object();
  http::Response answer;
  answer.body = out.take();
  return answer;
}

}  // namespace

void register_telephony_routes(http::Router& router, ApiContext& ctx) {
  using http::Capability;
  // Reading the state and the journal needs the Telephony capability; issuing a secret and
  // switching the webhook need Marketplace.
  router.get("/partner/native-crm/telephony", station_route(ctx, Capability::Telephony, Body::None, state));
  router.get("/partner/native-crm/telephony/calls", station_route(ctx, Capability::Telephony, Body::None, calls));
  router.post("/partner/native-crm/telephony/rotate", station_route(ctx, Capability::Marketplace, Body::None, rotate));
  router.patch("/partner/native-crm/telephony", station_route(ctx, Capability::Marketplace, Body::JsonObject, set_enabled));
}

}  // namespace crmapi::api
