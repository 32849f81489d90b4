// The 1C agent's exchange: its key (kept only as a hash), and the call with which the agent reports
// itself and takes the bookings queued for 1C.
#include "api/onec_exchange.h"

#include <sodium.h>

#include <nlohmann/json.hpp>

#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Compared exactly, case and the single space included.
constexpr std::string_view kBearer = "Bearer ";

struct KeptKey {
  std::string provider;
  std::string hash;
};

// Only a station with one of the two 1C providers and an issued key passes; only the first
// matching row is read.
std::optional<KeptKey> kept_key(store::Connection& db, const std::string& station_id) {
  auto query = db.prepare(
      "SELECT provider, onec_key_hash FROM external_crm_connections WHERE station_id = ?1 "
      "AND provider IN ('ONEC_ALFA_AUTO', 'ONEC_AUTOSERVICE') AND onec_key_hash IS NOT NULL");
  query.bind(1, station_id);
  if (!query.step()) return std::nullopt;
  KeptKey out{query.text(0), query.text(1)};
  query.run();
  return out;
}

// Exports still QUEUED for the provider, oldest first with id breaking ties; the LEFT JOIN keeps
// an export whose request row is gone, its title and client fields then null.
json queued_hand_overs(store::Connection& db, const std::string& station_id, const std::string& provider) {
  json out = json::array();
  auto query = db.prepare(
      "SELECT e.id, e.request_id, e.scheduled_at, r.title, r.client_name, r.client_phone FROM external_crm_exports e "
      "LEFT JOIN marketplace_requests r ON r.id = e.request_id WHERE e.station_id = ?1 AND e.provider = ?2 "
      "AND e.status = 'QUEUED' ORDER BY e.created_at, e.id");
  query.bind(1, station_id).bind(2, provider);
  auto text = [&](int column) { return query.is_null(column) ? json(nullptr) : json(query.text(column)); };
  while (query.step()) {
    out.push_back({{"exportId", query.text(0)},
                   {"requestId", query.text(1)},
                   {"scheduledAt", query.is_null(2) ? json(nullptr) : json(core::iso_moscow(query.integer(2)))},
                   {"title", text(3)},
                   {"clientName", text(4)},
                   {"clientPhone", text(5)}});
  }
  return out;
}

// The same refusal whether the station is unknown, uses no 1C or the key differs.
http::Response key_refused() { return http::error_reply(401, "ONEC_KEY_INVALID"); }

http::Response exchange(ApiContext& ctx, const http::Request& req) {
  std::string_view authorization = req.header("authorization");
  // A missing header gives an empty view, which fails this prefix test like any other scheme.
  if (authorization.substr(0, kBearer.size()) != kBearer) return key_refused();
  std::string_view key = authorization.substr(kBearer.size());
  auto dot = key.find('.');
  // The key has the form issue_onec_key gives, with the station id before the first dot; no dot,
  // an empty station part or more than 200 characters is refused before any database work.
  if (dot == std::string_view::npos || dot == 0 || key.size() > 200) return key_refused();
  std::string station_id(key.substr(0, dot));

  // An empty body counts as {} so the agent can call with nothing to report.
  json body = json::object();
  if (!req.body.empty()) {
    auto parsed = http::parse_json_object(req);
    if (!parsed) return parsed.error();
    body = std::move(*parsed);
  }
  http::FieldReader fields(body);
  auto slots = fields.integer("slotCount", http::Presence::Optional, 0, 10'000);
  auto error = fields.text("error", http::Presence::Optional, 500);

  auto lease = ctx.db().lease();
  store::Connection& db = *lease;
  // Immediate takes the write lock at once, so two exchanges of one station cannot both read the
  // same queue and hand the same exports over twice.
  store::Transaction tx(db, store::TxMode::Immediate);
  auto kept = kept_key(db, station_id);
  // The key is checked before field errors are returned, so a caller without a valid key learns
  // nothing about how the body is validated.
  if (!kept || !onec_key_matches(kept->hash, key)) return key_refused();
  if (!fields.ok()) return *fields.error();

  std::int64_t now = core::now_ms();
  // COALESCE keeps the last slot count when slotCount is absent, while an absent or empty error
  // clears agent_error.
  db.prepare(
        "UPDATE external_crm_connections SET status = 'CONFIGURED', agent_seen_at = ?2, "
        "agent_slot_count = COALESCE(?3, agent_slot_count), agent_error = ?4, updated_at = ?2 WHERE station_id = ?1")
      .bind(1, station_id).bind(2, now).bind(3, slots).bind(4, error && !error->empty() ? error : std::nullopt).run();
  // Read before the update below marks them CONFIRMED; in the other order the reply would always
  // be empty.
  json hand_overs = queued_hand_overs(db, station_id, kept->provider);
  db.prepare(
        "UPDATE external_crm_exports SET status = 'CONFIRMED', updated_at = ?3 WHERE station_id = ?1 AND provider = ?2 "
        "AND status = 'QUEUED'")
      .bind(1, station_id).bind(2, kept->provider).bind(3, now).run();
  // After the commit the hand-overs count as received even if the reply never reaches the agent.
  tx.commit();
  return http::json_reply(200, {{"provider", kept->provider}, {"handOvers", std::move(hand_overs)}});
}

}  // namespace

// Overwrites the hash on the station's connection rows, so the previous key stops matching at
// once.
std::string issue_onec_key(store::Connection& db, const std::string& station_id) {
  std::string key = station_id + "." + core::new_session_token();
  db.prepare("UPDATE external_crm_connections SET onec_key_hash = ?2 WHERE station_id = ?1")
      .bind(1, station_id).bind(2, core::sha256_hex(key)).run();
  return key;
}

// Both sides are SHA-256 hex; the length check comes first because sodium_memcmp reads
// presented_hash.size() bytes of each.
bool onec_key_matches(std::string_view kept_hash, std::string_view presented_key) {
  std::string presented_hash = core::sha256_hex(presented_key);
  return kept_hash.size() == presented_hash.size() &&
         sodium_memcmp(kept_hash.data(), presented_hash.data(), presented_hash.size()) == 0;
}

void register_onec_exchange_routes(http::Router& router, ApiContext& ctx) {
  // No station_route here: the key alone identifies the station.
  router.post("/onec/exchange", [&ctx](http::Request& req) { return exchange(ctx, req); });
}

}  // namespace crmapi::api
