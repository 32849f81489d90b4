// The station's external CRM: a STOCRM tenant reached through its API, or a 1C base reached through
// the connector paired by a one-time code; the won bookings handed over to it, and their retry.
#include "api/external_crm.h"

#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "api/onec_exchange.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

using nlohmann::json;

namespace {

// 15 * 60 * 1000 = 900,000 ms; compared with expires_at when the connector pairs.
constexpr std::int64_t kPairingCodeLifetimeMs = 15 * 60 * 1000;
// The connector counts as online for this long after it last reported.
constexpr std::int64_t kAgentOnlineMs = 5 * 60 * 1000;

// Display list: crm_json returns each id with its name, while connect and quick_start check
// provider ids against their own literals.
struct Provider {
  const char* id;
  const char* name;
};
constexpr Provider kProviders[] = {
    {"STOCRM", "STOCRM"}, {"ONEC_ALFA_AUTO", "1С:Альфа-Авто"}, {"ONEC_AUTOSERVICE", "1С:Автосервис"}};

// True for the two 1C provider ids only; STOCRM and anything else give false.
bool is_onec(std::string_view provider) { return provider == "ONEC_ALFA_AUTO" || provider == "ONEC_AUTOSERVICE"; }

// The key pointer is null when no supplier key is configured, which later makes sealed SIDs
// unreadable; the null adapter makes send_hand_over fall back to stocrm_adapter().
ExternalCrmSettings settings_of(const ApiContext& ctx) {
  return {ctx.settings().supplier_key ? &*ctx.settings().supplier_key : nullptr, ctx.settings().external_crm_domain,
          nullptr};
}

struct StoredConnection {
  std::string provider;
  std::optional<std::string> tenant_host;
  std::optional<std::int64_t> board_id;
  std::optional<std::string> sid_sealed;
  std::string status;
  // Read from onec_key_hash IS NOT NULL; the hash itself is never loaded.
  bool onec_key_kept = false;
};

std::optional<StoredConnection> find_connection(store::Connection& db, const std::string& station_id) {
  auto query = db.prepare(
      "SELECT provider, tenant_host, board_id, sid_sealed, status, onec_key_hash IS NOT NULL "
      "FROM external_crm_connections WHERE station_id = ?1");
  query.bind(1, station_id);
  if (!query.step()) return std::nullopt;
  StoredConnection out{query.text(0), query.opt_text(1), std::nullopt, query.opt_text(3), query.text(4),
                       query.integer(5) != 0};
  // board_id is set only when the column is not NULL, so a missing board stays nullopt.
  if (!query.is_null(2)) out.board_id = query.integer(2);
  return out;
}

// Records the outcome of a send, unless the hand-over left SENDING meanwhile (a provider change
// marked it for review). The error is a code the screens show as it is.
void record_outcome(store::Connection& db, const std::string& export_id, const std::string& status,
                    const std::optional<std::string>& error_code) {
  // The status guard also keeps attempts from growing when the row was moved off SENDING.
  db.prepare(
        "UPDATE external_crm_exports SET status = ?2, last_error = ?3, attempts = attempts + 1, updated_at = ?4 "
        "WHERE id = ?1 AND status = 'SENDING'")
      .bind(1, export_id).bind(2, status).bind(3, error_code).bind(4, core::now_ms()).run();
}

// Asks the peer, whatever it does: a throw counts as no answer.
Delivery deliver(const ExternalCrmAdapter& adapter, store::Connection& db, const StocrmTarget& target,
                 const Booking& booking) {
  try {
    // Only std::exception and its subclasses are caught and turned into NoAnswer.
    return adapter.send(db, target, booking);
  } catch (const std::exception&) {
    return Delivery::NoAnswer;
  }
}

// Hand-overs another provider (any, when none is given) never confirmed need a look once the
// provider changes or the connection goes.
void mark_unconfirmed_for_review(store::Connection& db, const std::string& station_id, const std::string& new_provider = "") {
  // With the default empty provider every export with a non-empty provider qualifies, as on
  // disconnect; switching to ONEC_ALFA_AUTO marks STOCRM rows but leaves ONEC_ALFA_AUTO ones. Rows
  // already SENT_LEAD are marked too, since only CONFIRMED and NEEDS_REVIEW are excluded.
  db.prepare(
        "UPDATE external_crm_exports SET status = 'NEEDS_REVIEW', updated_at = ?3 WHERE station_id = ?1 "
        "AND provider <> ?2 AND status NOT IN ('CONFIRMED', 'NEEDS_REVIEW')")
      .bind(1, station_id).bind(2, new_provider).bind(3, core::now_ms()).run();
}

// The station record names its external CRM for the screens that only ask whether one is active;
// while one is, the built-in booking is blocked.
void set_station_provider(store::Connection& db, const std::string& station_id, const std::optional<std::string>& provider) {
  // external_blocked is bound from has_value(): set with any provider, cleared with nullopt.
  db.prepare("UPDATE stations SET external_provider = ?2, external_blocked = ?3 WHERE id = ?1")
      .bind(1, station_id).bind(2, provider).bind(3, provider.has_value()).run();
}

// Built-in booking and an external CRM never run together: a connection waits until booking is off.
bool native_booking_on(store::Connection& db, const std::string& station_id) {
  // True only when a schedule row exists for the station with enabled = 1; no row counts as
  // booking off.
  auto query = db.prepare("SELECT 1 FROM schedule_settings WHERE station_id = ?1 AND enabled = 1");
  query.bind(1, station_id);
  return query.has_row();
}

http::Response native_booking_refusal() {
  return http::error_reply(409, "DISABLE_NATIVE_CRM_FIRST", "Switch the built-in booking off first");
}

// The STOCRM SID is never returned, only whether one is kept; a 1C connection's credential is its
// agent's exchange key (or a connector paired before keys were issued).
json connection_json(const std::optional<StoredConnection>& connection) {
  if (!connection) return nullptr;
  // A 1C connection in CONFIGURED without a key hash still reports credentialConfigured true.
  bool credential = connection->provider == "STOCRM" ? connection->sid_sealed.has_value()
                                                     : connection->onec_key_kept || connection->status == "CONFIGURED";
  return {{"provider", connection->provider},
          {"tenantHost", connection->tenant_host ? json(*connection->tenant_host) : json(nullptr)},
          {"boardId", connection->board_id ? json(*connection->board_id) : json(nullptr)},
          {"status", connection->status},
          {"credentialConfigured", credential}};
}

json crm_json(store::Connection& db, const std::string& station_id) {
  json exports = json::array();
  // The newest 200 exports, with ties on created_at ordered by id so the list is stable.
  auto query = db.prepare(
      "SELECT id, request_id, scheduled_at, status, provider, last_error FROM external_crm_exports "
      "WHERE station_id = ?1 ORDER BY created_at DESC, id LIMIT 200");
  query.bind(1, station_id);
  while (query.step()) {
    exports.push_back({{"id", query.text(0)},
                       {"requestId", query.text(1)},
                       {"scheduledAt", query.is_null(2) ? json(nullptr) : json(core::iso_moscow(query.integer(2)))},
                       {"status", query.text(3)},
                       {"provider", query.text(4)},
                       {"errorCode", query.is_null(5) ? json(nullptr) : json(query.text(5))}});
  }
  json providers = json::array();
  for (const Provider& p : kProviders) providers.push_back({{"id", p.id}, {"name", p.name}});
  return {{"connection", connection_json(find_connection(db, station_id))},
          {"providers", std::move(providers)},
          {"exports", std::move(exports)}};
}

// The station now uses a 1C provider: the connection waits for its connector. A connection already
// of that provider stays as it is.
void switch_to_onec(store::Connection& db, const std::string& station_id, const std::optional<StoredConnection>& existing,
                    const std::string& provider) {
  mark_unconfirmed_for_review(db, station_id, provider);
  // Returning here still leaves other providers' exports marked above; status, key and agent state
  // of the connection stay untouched.
  if (existing && existing->provider == provider) return;
  // The upsert clears every STOCRM field, the agent state and the key hash, so a previous SID or
  // 1C key no longer counts.
  db.prepare(
        "INSERT INTO external_crm_connections (station_id, provider, status, updated_at) "
        "VALUES (?1, ?2, 'AWAITING_1C_AGENT', ?3) ON CONFLICT (station_id) DO UPDATE SET provider = excluded.provider, "
        "tenant_host = NULL, board_id = NULL, sid_sealed = NULL, status = 'AWAITING_1C_AGENT', agent_seen_at = NULL, "
        "agent_slot_count = 0, agent_error = NULL, onec_key_hash = NULL, updated_at = excluded.updated_at")
      .bind(1, station_id).bind(2, provider).bind(3, core::now_ms()).run();
  // Reached only for a new or changed provider.
  set_station_provider(db, station_id, provider);
}

// Every save issues a new exchange key for the 1C agent, shown this once.
http::Response connect_onec(const StationCall& call, const std::string& provider) {
  auto& [ctx, req, db, scope, body] = call;
  // The booking check and the switch run in one immediate transaction.
  store::Transaction tx(db, store::TxMode::Immediate);
  if (native_booking_on(db, scope.station_id)) return native_booking_refusal();
  switch_to_onec(db, scope.station_id, find_connection(db, scope.station_id), provider);
  // Called after switch_to_onec, so the key is issued for the connection as it now stands.
  std::string key = issue_onec_key(db, scope.station_id);
  // The overview is read before commit in the same transaction; the key is added only afterwards,
  // so crm_json itself never carries it.
  json out = crm_json(db, scope.station_id);
  tx.commit();
  out["oneCToken"] = key;
  return http::json_reply(200, out);
}

http::Response overview(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  return http::json_reply(200, crm_json(db, scope.station_id));
}

// STOCRM with its tenant, board and SID; a 1C provider with nothing more (its connector pairs by a code).
http::Response connect(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  // A missing or unknown provider leaves provider empty and falls through to the STOCRM fields,
  // where fields.ok() then fails.
  auto provider = fields.code("provider", http::Presence::Required, {"STOCRM", "ONEC_ALFA_AUTO", "ONEC_AUTOSERVICE"});
  if (provider && is_onec(*provider)) {
    // Only the provider field has been read, so a 1C save needs no tenant, board or SID.
    if (!fields.ok()) return *fields.error();
    return connect_onec(call, *provider);
  }
  auto host = fields.text("tenantHost", http::Presence::Required, 255, 1);
  auto board = fields.integer("boardId", http::Presence::Required, 1, 1'000'000'000);
  auto sid = fields.text("sid", http::Presence::Required, 500, 1);
  if (!fields.ok()) return *fields.error();
  auto tenant = normalise_tenant_host(*host, ctx.settings().external_crm_domain);
  if (!tenant) {
    return http::error_reply(400, "BAD_STOCRM_DOMAIN", "The tenant must be a subdomain of " + ctx.settings().external_crm_domain);
  }
  if (!ctx.settings().supplier_key) return http::error_reply(503, "SECRET_ENCRYPTION_NOT_CONFIGURED");
  // The SID is sealed before the transaction opens; only the sealed form is written.
  std::string sealed = ctx.settings().supplier_key->seal(*sid);
  store::Transaction tx(db, store::TxMode::Immediate);
  if (native_booking_on(db, scope.station_id)) return native_booking_refusal();
  // Since provider is STOCRM here, this marks unconfirmed exports of every 1C provider.
  mark_unconfirmed_for_review(db, scope.station_id, *provider);
  db.prepare(
        "INSERT INTO external_crm_connections (station_id, provider, tenant_host, board_id, sid_sealed, status, "
        "updated_at) VALUES (?1, 'STOCRM', ?2, ?3, ?4, 'CONFIGURED', ?5) ON CONFLICT (station_id) DO UPDATE SET "
        "provider = 'STOCRM', tenant_host = excluded.tenant_host, board_id = excluded.board_id, "
        "sid_sealed = excluded.sid_sealed, status = 'CONFIGURED', agent_seen_at = NULL, agent_slot_count = 0, "
        "agent_error = NULL, onec_key_hash = NULL, updated_at = excluded.updated_at")
      .bind(1, scope.station_id).bind(2, *tenant).bind(3, *board).bind(4, sealed).bind(5, core::now_ms()).run();
  set_station_provider(db, scope.station_id, *provider);
  json out = crm_json(db, scope.station_id);
  tx.commit();
  return http::json_reply(200, out);
}

http::Response disconnect(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  store::Transaction tx(db, store::TxMode::Immediate);
  // No provider is given, so every unconfirmed export is marked before the connection row goes.
  mark_unconfirmed_for_review(db, scope.station_id);
  db.prepare("DELETE FROM external_crm_connections WHERE station_id = ?1").bind(1, scope.station_id).run();
  set_station_provider(db, scope.station_id, std::nullopt);
  json out = crm_json(db, scope.station_id);
  tx.commit();
  return http::json_reply(200, out);
}

// A failed (or unanswered, once checked) STOCRM hand-over goes again under the same export id: marked
// SENDING in a transaction (a second retry meanwhile is refused), sent after it.
http::Response retry(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  const std::string& id = req.params.at("exportId");
  {
    // The status check and the switch to SENDING commit together, so a second retry arriving
    // meanwhile sees SENDING and gets 409.
    store::Transaction tx(db, store::TxMode::Immediate);
    std::string provider;
    std::string status;
    {
      auto query = db.prepare("SELECT provider, status FROM external_crm_exports WHERE id = ?1 AND station_id = ?2");
      query.bind(1, id).bind(2, scope.station_id);
      if (!query.step()) return http::error_reply(404, "EXPORT_NOT_FOUND");
      provider = query.text(0);
      status = query.text(1);
    }
    auto connection = find_connection(db, scope.station_id);
    // Only a STOCRM export in FAILED or NEEDS_REVIEW, with the station still on STOCRM, may be
    // retried.
    if (provider != "STOCRM" || (status != "FAILED" && status != "NEEDS_REVIEW") || !connection ||
        connection->provider != "STOCRM") {
      return http::error_reply(409, "RETRY_NOT_AVAILABLE");
    }
    db.prepare("UPDATE external_crm_exports SET status = 'SENDING', updated_at = ?2 WHERE id = ?1")
        .bind(1, id).bind(2, core::now_ms()).run();
    tx.commit();
  }
  // Runs after the commit, outside any transaction; send_hand_over records the outcome, which the
  // reply then shows.
  send_hand_over(db, id, settings_of(ctx));
  return http::json_reply(200, crm_json(db, scope.station_id));
}

http::Response onec_status(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto query = db.prepare(
      "SELECT provider, status, agent_seen_at, agent_slot_count, agent_error FROM external_crm_connections "
      "WHERE station_id = ?1");
  query.bind(1, scope.station_id);
  // These defaults answer when there is no connection or it belongs to STOCRM.
  json out = {{"provider", nullptr}, {"agentOnline", false}, {"connectionStatus", nullptr}, {"crmSlotCount", 0},
              {"agent", {{"lastError", nullptr}}}};
  if (query.step() && is_onec(query.text(0))) {
    out["provider"] = query.text(0);
    out["connectionStatus"] = query.text(1);
    // Online when reported within 300,000 ms: seen 299,000 ms ago is online, 300,001 ms ago is
    // not.
    out["agentOnline"] = !query.is_null(2) && core::now_ms() - query.integer(2) <= kAgentOnlineMs;
    out["crmSlotCount"] = query.integer(3);
    out["agent"]["lastError"] = query.is_null(4) ? json(nullptr) : json(query.text(4));
  }
  return http::json_reply(200, out);
}

// The 1C calls a station makes slow down beyond their free number (RATE_LIMIT with Retry-After).
std::optional<http::Response> onec_call_refused(ApiContext& ctx, const std::string& station_id) {
  auto wait = ctx.onec_limiter().begin(station_id);
  // A nullopt wait lets the call go ahead.
  if (!wait) return std::nullopt;
  http::Response refused = http::error_reply(429, "RATE_LIMIT", "Too many 1C requests; try again later");
  // Rounds up to whole seconds: a wait of 1500 gives 2, 1000 gives 1, 1 gives 1.
  refused.headers.emplace_back("Retry-After", std::to_string((wait->count() + 999) / 1000));
  return refused;
}

std::string new_pairing_code() {
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string code;
  // sizeof counts the terminating NUL, so minus one leaves the 32 symbols.
  for (int i = 0; i < 8; ++i) code += kAlphabet[core::random_below(sizeof(kAlphabet) - 1)];
  return code;
}

http::Response quick_start(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // The rate limit is checked before any body validation.
  if (auto refused = onec_call_refused(ctx, scope.station_id)) return *refused;
  http::FieldReader fields(body);
  auto provider = fields.text("provider", http::Presence::Optional, 40);
  auto replace = fields.boolean("replace", http::Presence::Optional);
  if (!fields.ok()) return *fields.error();
  // provider is optional for the reader but required here; a missing or non-1C value gives 400.
  if (!provider || !is_onec(*provider)) return http::error_reply(400, "SELECT_ONEC_PROVIDER_FIRST");
  store::Transaction tx(db, store::TxMode::Immediate);
  if (native_booking_on(db, scope.station_id)) return native_booking_refusal();
  auto existing = find_connection(db, scope.station_id);
  // replace matters only when another provider is connected; then it must be true or the call
  // stops with 409 before anything is written.
  if (existing && existing->provider != *provider && !replace.value_or(false)) {
    return http::error_reply(409, "CONFIRM_PROVIDER_REPLACE");
  }
  std::int64_t now = core::now_ms();
  switch_to_onec(db, scope.station_id, existing, *provider);
  std::string code = new_pairing_code();
  // Only the code's SHA-256 hex is kept; pair_onec_connector looks it up by the same hash.
  db.prepare(
        "INSERT INTO onec_pairing_codes (code_hash, station_id, provider, expires_at, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5)")
      .bind(1, core::sha256_hex(code)).bind(2, scope.station_id).bind(3, *provider)
      .bind(4, now + kPairingCodeLifetimeMs).bind(5, now).run();
  tx.commit();
  // expiresAt is now + 900,000 ms, matching the stored expires_at.
  return http::json_reply(200, {{"code", code}, {"expiresAt", core::iso_moscow(now + kPairingCodeLifetimeMs)}});
}

// A read check of a published 1C:Fresh OData interface. This server reaches no outside 1C base, so
// beyond the address checks the answer is that the base cannot be reached; the password is neither
// kept nor logged.
http::Response cloud_probe(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  if (auto refused = onec_call_refused(ctx, scope.station_id)) return *refused;
  http::FieldReader fields(body);
  auto url = fields.text("url", http::Presence::Optional, 500);
  auto login = fields.text("login", http::Presence::Optional, 200);
  auto password = fields.text("password", http::Presence::Optional, 200);
  if (!fields.ok()) return *fields.error();
  if (!url || url->rfind("https://", 0) != 0 || url->size() <= 8 ||
      url->find("/odata/standard.odata") == std::string::npos) {
    return http::error_reply(400, "ONEC_FRESH_URL_REQUIRED");
  }
  if (!login || login->empty() || !password || password->empty()) return http::error_reply(400, "ONEC_BAD_CREDENTIALS");
  // Any input that passes the checks still ends here with 502.
  return http::error_reply(502, "ONEC_CLOUD_UNREACHABLE");
}

}  // namespace

std::optional<std::string> normalise_tenant_host(std::string_view typed, std::string_view domain) {
  std::string text;
  // Lowercases ASCII letters only; other bytes pass unchanged and fail the label check later.
  for (char c : typed) text += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  auto trim = [](std::string& s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(s.begin());
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  };
  trim(text);
  // Either scheme prefix is stripped, then trailing slashes.
  for (std::string_view scheme : {"https://", "http://"}) {
    if (text.rfind(scheme, 0) == 0) text.erase(0, scheme.size());
  }
  while (!text.empty() && text.back() == '/') text.pop_back();
  std::string suffix = "." + std::string(domain);
  // The host must end with "." plus the domain and have at least one character before it; an empty
  // domain rejects every input.
  if (domain.empty() || text.size() <= suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return std::nullopt;
  }
  std::string label = text.substr(0, text.size() - suffix.size());
  // The rest must be one label: at most 63 characters, no leading or trailing hyphen, and no dots,
  // so "a.b.<domain>" fails on the dot.
  if (label.size() > 63 || label.front() == '-' || label.back() == '-') return std::nullopt;
  for (char c : label) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return std::nullopt;
  }
  // The host comes back trimmed and lowercased, domain included.
  return text;
}

std::optional<std::string> record_hand_over(store::Connection& db, const std::string& station_id,
                                            const std::string& request_id) {
  auto connection = find_connection(db, station_id);
  // Without a connection nothing is recorded.
  if (!connection) return std::nullopt;
  std::int64_t now = core::now_ms();
  std::int64_t scheduled = now;
  {
    auto offer = db.prepare(
        "SELECT eta_hours FROM marketplace_offers WHERE request_id = ?1 AND station_id = ?2 AND status = 'ACCEPTED'");
    offer.bind(1, request_id).bind(2, station_id);
    // An accepted offer shifts the schedule by eta_hours: eta 3 gives now + 10,800,000 ms; without
    // one the booking is scheduled for now.
    if (offer.step()) scheduled = now + offer.integer(0) * 3'600'000;
  }
  std::string export_id = core::new_uuid();
  bool stocrm = connection->provider == "STOCRM";
  // The (station, request, provider) conflict makes repeated calls for the same request insert
  // nothing.
  db.prepare(
        "INSERT INTO external_crm_exports (id, station_id, request_id, provider, scheduled_at, status, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7) ON CONFLICT (station_id, request_id, provider) DO NOTHING")
      .bind(1, export_id).bind(2, station_id).bind(3, request_id).bind(4, connection->provider).bind(5, scheduled)
      .bind(6, stocrm ? "SENDING" : "QUEUED").bind(7, now).run();
  // An id comes back only for a new STOCRM row, which starts SENDING as send_hand_over expects; 1C
  // rows start QUEUED and wait for the connector.
  if (db.changes() == 0 || !stocrm) return std::nullopt;
  return export_id;
}

void send_hand_over(store::Connection& db, const std::string& export_id, const ExternalCrmSettings& settings) {
  Booking booking;
  booking.export_id = export_id;
  std::string station_id;
  {
    auto query = db.prepare(
        "SELECT e.request_id, e.scheduled_at, r.title, r.client_name, r.client_phone, e.station_id "
        "FROM external_crm_exports e LEFT JOIN marketplace_requests r ON r.id = e.request_id "
        "WHERE e.id = ?1 AND e.status = 'SENDING' AND e.provider = 'STOCRM'");
    query.bind(1, export_id);
    if (!query.step()) return;
    booking.request_id = query.text(0);
    // The LEFT JOIN keeps the export when the request row is missing; its fields then become empty
    // strings, and a NULL schedule becomes now.
    booking.scheduled_at = query.is_null(1) ? core::now_ms() : query.integer(1);
    booking.title = query.is_null(2) ? "" : query.text(2);
    booking.client_name = query.is_null(3) ? "" : query.text(3);
    booking.client_phone = query.is_null(4) ? "" : query.text(4);
    station_id = query.text(5);
  }
  auto connection = find_connection(db, station_id);
  // The connection is read again because it may have changed since the export was recorded.
  if (!connection || connection->provider != "STOCRM") {
    record_outcome(db, export_id, "FAILED", "STOCRM_NOT_CONNECTED");
    return;
  }
  std::optional<std::string> sid;
  // Opening needs both the supplier key and a sealed SID; if either is absent or opening yields
  // nothing, the export fails as unreadable.
  if (settings.key && connection->sid_sealed) sid = settings.key->open(*connection->sid_sealed);
  if (!sid || !connection->tenant_host || !connection->board_id) {
    record_outcome(db, export_id, "FAILED", "STOCRM_CREDENTIALS_UNREADABLE");
    return;
  }
  StocrmTarget target{*connection->tenant_host, *connection->board_id, *sid};
  // An adapter given in settings takes precedence over stocrm_adapter().
  switch (deliver(settings.stocrm ? *settings.stocrm : stocrm_adapter(), db, target, booking)) {
    case Delivery::Accepted:
      record_outcome(db, export_id, "SENT_LEAD", std::nullopt);
      break;
    case Delivery::Refused:
      record_outcome(db, export_id, "FAILED", "STOCRM_REFUSED");
      break;
    // No answer is not a refusal: the export goes to review and can be retried from there.
    case Delivery::NoAnswer:
      record_outcome(db, export_id, "NEEDS_REVIEW", "STOCRM_NO_ANSWER");
      break;
  }
}

kcrm::Result<PairedConnector> pair_onec_connector(store::Connection& db, const std::string& code,
                                                  std::int64_t slot_count, std::int64_t now_ms) {
  // Every check and write runs in one transaction; each fail return leaves it uncommitted.
  store::Transaction tx(db, store::TxMode::Immediate);
  std::string station_id;
  std::string provider;
  {
    auto query = db.prepare(
        "SELECT station_id, provider, expires_at, used_at FROM onec_pairing_codes WHERE code_hash = ?1");
    query.bind(1, core::sha256_hex(code));
    if (!query.step()) return kcrm::fail("unknown pairing code");
    if (!query.is_null(3)) return kcrm::fail("the pairing code was already used");
    // A code whose expires_at equals now_ms still pairs; one millisecond later it has expired.
    if (query.integer(2) < now_ms) return kcrm::fail("the pairing code has expired");
    station_id = query.text(0);
    provider = query.text(1);
  }
  auto connection = find_connection(db, station_id);
  // A code issued for one 1C provider stops working once the station switches provider or
  // disconnects.
  if (!connection || connection->provider != provider) return kcrm::fail("the station now uses another CRM");
  // Marking the code used makes it single-use: a second pairing fails on used_at.
  db.prepare("UPDATE onec_pairing_codes SET used_at = ?2 WHERE code_hash = ?1")
      .bind(1, core::sha256_hex(code)).bind(2, now_ms).run();
  db.prepare(
        "UPDATE external_crm_connections SET status = 'CONFIGURED', agent_seen_at = ?2, agent_slot_count = ?3, "
        "agent_error = NULL, updated_at = ?2 WHERE station_id = ?1")
      .bind(1, station_id).bind(2, now_ms).bind(3, slot_count).run();
  // Exports queued for this provider while the connector was awaited become CONFIRMED.
  db.prepare(
        "UPDATE external_crm_exports SET status = 'CONFIRMED', updated_at = ?3 WHERE station_id = ?1 AND provider = ?2 "
        "AND status = 'QUEUED'")
      .bind(1, station_id).bind(2, provider).bind(3, now_ms).run();
  // A fresh key is returned to the connector together with the provider.
  std::string key = issue_onec_key(db, station_id);
  tx.commit();
  return PairedConnector{provider, key};
}

void register_external_crm_routes(http::Router& router, ApiContext& ctx) {
  using http::Capability;
  // Every route needs the Marketplace capability; only connect, quick_start and cloud_probe read a
  // JSON object body.
  router.get("/partner/crm", station_route(ctx, Capability::Marketplace, Body::None, overview));
  router.put("/partner/crm", station_route(ctx, Capability::Marketplace, Body::JsonObject, connect));
  router.del("/partner/crm", station_route(ctx, Capability::Marketplace, Body::None, disconnect));
  router.post("/partner/crm/exports/:exportId/retry", station_route(ctx, Capability::Marketplace, Body::None, retry));
  router.get("/partner/crm/1c/status", station_route(ctx, Capability::Marketplace, Body::None, onec_status));
  router.post("/partner/crm/1c/quick-start", station_route(ctx, Capability::Marketplace, Body::JsonObject, quick_start));
  router.post("/partner/crm/1c/cloud-probe", station_route(ctx, Capability::Marketplace, Body::JsonObject, cloud_probe));
  register_onec_exchange_routes(router, ctx);
}

}  // namespace crmapi::api
