// The exchange's webhook: no sign-in; the signature over timestamp and raw body is checked in
// constant time before the body is read, each eventId is kept once per connection, and the call
// goes to a lead through the leads code.
#include <cstdlib>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "api/lead_intake.h"
#include "api/telephony_signature.h"
#include "core/phone.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Row fields a delivery needs: the owning station, the secret sealed with supplier_key, and
// whether the webhook is switched on.
struct Connection {
  std::string station_id;
  std::string sealed;
  bool enabled = false;
};

// Looks a connection up by the id from the URL, not by station; gives nullopt when no row exists.
std::optional<Connection> find_connection(store::Connection& db, const std::string& id) {
  auto query = db.prepare("SELECT station_id, secret_sealed, enabled FROM telephony_connections WHERE id = ?1");
  query.bind(1, id);
  if (!query.step()) return std::nullopt;
  Connection out{query.text(0), query.text(1), query.integer(2) != 0};
  query.run();
  return out;
}

std::optional<std::int64_t> unix_seconds(std::string_view text) {
  // Accepts only 1 to 12 ASCII digits, with no sign, space or fraction. Twelve digits keep the
  // value below 10^12, far from int64 overflow.
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// 400 naming the field that failed, e.g. {"error":"INVALID_EVENT","field":"phone"}.
http::Response invalid(std::string_view field) {
  return http::json_reply(400, {{"error", "INVALID_EVENT"}, {"field", field}});
}

// "+7XXXXXXXXXX" for Russian numbers, else "+" and 7 to 15 digits as given.
std::optional<std::string> international_phone(const std::string& text) {
  if (auto russian = core::normalise_phone(text)) return russian;
  // Any other number must be '+' followed only by digits, 8 to 16 characters in all.
  // "+441234567890" (13 characters) passes unchanged; "44 1234" fails on the missing '+'.
  if (text.size() < 8 || text.size() > 16 || text[0] != '+') return std::nullopt;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  return text;
}

struct Event {
  std::string event_id;
  NewCall call;
  std::string phone;
  std::optional<std::string> recording_reference;
};

// Fields are read in a fixed order, and each check returns at once, so the reply names the first
// field that failed. phone and occurredAt also fail when their text is present but cannot be
// normalised or parsed.
kcrm::Result<Event, http::Response> read_event(const std::string& raw) {
  using Refusal = kcrm::Failure<http::Response>;
  auto parsed = http::parse_json_bounded(raw);
  if (!parsed || !parsed->is_object()) return Refusal{invalid("body")};
  const json& body = *parsed;
  http::FieldReader fields(body);
  auto event_id = fields.text("eventId", http::Presence::Required, 200, 1);
  if (!fields.ok()) return Refusal{invalid("eventId")};
  auto direction = fields.code("direction", http::Presence::Required, {"INBOUND", "OUTBOUND"});
  if (!fields.ok()) return Refusal{invalid("direction")};
  auto outcome = fields.code("outcome", http::Presence::Required, {"ANSWERED", "MISSED", "BUSY", "NO_ANSWER", "OTHER"});
  if (!fields.ok()) return Refusal{invalid("outcome")};
  auto phone_text = fields.text("phone", http::Presence::Required, 40, 1);
  auto phone = fields.ok() ? international_phone(*phone_text) : std::nullopt;
  if (!phone) return Refusal{invalid("phone")};
  auto occurred_text = fields.text("occurredAt", http::Presence::Required, 40, 1);
  auto occurred = fields.ok() ? core::parse_iso8601(*occurred_text) : std::nullopt;
  if (!occurred) return Refusal{invalid("occurredAt")};
  auto duration = fields.integer("durationSeconds", http::Presence::Optional, 0, 86400);
  if (!fields.ok()) return Refusal{invalid("durationSeconds")};
  auto recording = fields.text("recordingReference", http::Presence::Optional, 200);
  if (!fields.ok()) return Refusal{invalid("recordingReference")};
  auto notes = fields.text("notes", http::Presence::Optional, 2000);
  if (!fields.ok()) return Refusal{invalid("notes")};
  Event event;
  event.event_id = *event_id;
  event.phone = *phone;
  // Absent notes become an empty string; durationSeconds stays optional within 0 to 86400.
  event.call = {*direction, *outcome, notes.value_or(""), duration, *occurred};
  // An empty recordingReference counts as none, so it is stored NULL and the journal reports no
  // recording.
  if (recording && !recording->empty()) event.recording_reference = recording;
  return event;
}

// What the route keeps between deliveries. SQLite takes one writer at a time and makes the others
// sleep and retry; deliveries queue on a mutex instead, which hands the write over at once.
struct Reception {
  ApiContext& ctx;
  // Held across a delivery's whole write transaction, and only when the store is SQLite.
  std::mutex sqlite_writer;
};

http::Response receive(Reception& reception, http::Request& req) {
  ApiContext& ctx = reception.ctx;
  const std::string& connection_id = req.params.at("connectionId");
  auto lease = ctx.db().lease();
  store::Connection& db = *lease;
  // The body is parsed only after the signature matches. The signature covers the timestamp text,
  // so the freshness check below runs on a value the sender had to sign.
  auto connection = find_connection(db, connection_id);
  if (!connection) return http::error_reply(404, "WEBHOOK_NOT_FOUND");
  if (!connection->enabled) return http::error_reply(403, "WEBHOOK_DISABLED");
  std::string_view timestamp = req.header(telephony::kTimestampHeader);
  std::string_view signature = req.header(telephony::kSignatureHeader);
  if (timestamp.empty()) return http::error_reply(401, "BAD_SIGNATURE", "x-kalderovin-timestamp is missing");
  if (signature.empty()) return http::error_reply(401, "BAD_SIGNATURE", "x-kalderovin-signature is missing");
  if (!ctx.settings().supplier_key) return http::error_reply(503, "SECRET_ENCRYPTION_NOT_CONFIGURED");
  auto secret = ctx.settings().supplier_key->open(connection->sealed);
  // A sealed secret that supplier_key cannot open gives 503, and the reply asks for a new key.
  if (!secret) return http::error_reply(503, "WEBHOOK_SECRET_UNREADABLE", "Issue a new key");
  if (!telephony::signature_matches(*secret, timestamp, req.body, signature)) {
    return http::error_reply(401, "BAD_SIGNATURE");
  }
  auto seconds = unix_seconds(timestamp);
  std::int64_t now = core::now_ms() / 1000;
  // Timestamps more than 300 seconds from the server clock either way are refused. For example,
  // now 10,000 and a timestamp of 9,650 differ by 350 and fail.
  if (!seconds || std::llabs(now - *seconds) > telephony::kClockSkewSeconds) {
    return http::error_reply(401, "STALE_TIMESTAMP");
  }
  auto event = read_event(req.body);
  if (!event) return event.error();

  // The lock is declared before the transaction, so it is released only after the transaction
  // object is gone. On other engines no lock is taken.
  std::unique_lock writer(reception.sqlite_writer, std::defer_lock);
  if (db.engine() == store::Engine::Sqlite) writer.lock();
  store::Transaction tx(db, store::TxMode::Immediate);
  db.prepare(
        "INSERT OR IGNORE INTO telephony_events (connection_id, event_id, station_id, phone, recording_reference, "
        "occurred_at, received_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .bind(1, connection_id)
      .bind(2, event->event_id)
      .bind(3, connection->station_id)
      .bind(4, event->phone)
      .bind(5, event->recording_reference)
      .bind(6, event->call.occurred_at)
      .bind(7, core::now_ms())
      .run();
  // changes() is 0 when the insert was ignored for an eventId this connection already stored. The
  // repeat still gets 200 with duplicate true and leaves leads untouched.
  if (db.changes() == 0) {
    tx.commit();
    return http::json_reply(200, {{"accepted", true}, {"duplicate", true}});
  }
  // The event row and the call placed on a lead commit together. The row then points at the call
  // through call_id, which the journal joins on.
  auto placed = place_phone_call(db, connection->station_id, event->phone, event->call);
  db.prepare("UPDATE telephony_events SET call_id = ?3 WHERE connection_id = ?1 AND event_id = ?2")
      .bind(1, connection_id)
      .bind(2, event->event_id)
      .bind(3, placed.call_id)
      .run();
  tx.commit();
  return http::json_reply(200, {{"accepted", true}, {"duplicate", false}});
}

}  // namespace

void register_telephony_webhook_routes(http::Router& router, ApiContext& ctx) {
  // All deliveries share one Reception through the lambda's captured shared_ptr, so a single mutex
  // serialises them.
  auto reception = std::make_shared<Reception>(ctx);
  router.post("/telephony/webhook/:connectionId",
              [reception](http::Request& req) { return receive(*reception, req); });
}

}  // namespace crmapi::api
