// The link between a station's vehicle and the customer's marketplace account: one-time invitation
// codes, unlink requests and their audit.
#include <nlohmann/json.hpp>

#include "api/customer_records.h"
#include "api/customer_routes.h"
#include "api/records.h"
#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// 24 * 3600 * 1000 = 86,400,000 ms, one day from creation.
constexpr std::int64_t kInviteLifetimeMs = 24LL * 3600 * 1000;
constexpr std::size_t kCodeLength = 8;
// 32 symbols without I, O, 0 or 1; eight of them give 32^8 = 2^40 possible codes.
constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// Cap on audit events returned in one reply.
constexpr int kAuditLimit = 200;

std::string new_invite_code() {
  std::string code;
  // Each of the eight characters is drawn independently by core::random_below over the alphabet's
  // length.
  for (std::size_t i = 0; i < kCodeLength; ++i) {
    code.push_back(kCodeAlphabet[core::random_below(static_cast<std::uint32_t>(kCodeAlphabet.size()))]);
  }
  return code;
}

// Closes only invites that are neither revoked nor used; returns how many rows changed, 0 when
// none were open.
std::int64_t revoke_invites(store::Connection& db, const std::string& station_id, const std::string& vehicle_id,
                            std::int64_t now) {
  db.prepare(
        "UPDATE vehicle_link_invites SET revoked_at = ?3 WHERE vehicle_id = ?1 AND station_id = ?2 "
        "AND revoked_at IS NULL AND used_at IS NULL")
      .bind(1, vehicle_id).bind(2, station_id).bind(3, now).run();
  return db.changes();
}

// Every event written here carries actor role SERVICE and a fresh uuid as its id.
void record_event(store::Connection& db, const std::string& station_id, const std::string& customer_id,
                  const std::string& vehicle_id, std::string_view action, std::int64_t now) {
  db.prepare(
        "INSERT INTO vehicle_link_events (id, station_id, customer_id, vehicle_id, action, actor_role, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, 'SERVICE', ?6)")
      .bind(1, core::new_uuid()).bind(2, station_id).bind(3, customer_id).bind(4, vehicle_id).bind(5, action)
      .bind(6, now).run();
}

// Returns the id of the vehicle's open request or nullopt; callers use it both as a guard and as
// the row to close.
std::optional<std::string> open_unlink_request(store::Connection& db, const std::string& station_id,
                                               const std::string& vehicle_id) {
  auto row = db.prepare(
      "SELECT id FROM vehicle_unlink_requests WHERE vehicle_id = ?1 AND station_id = ?2 AND status = 'OPEN'");
  row.bind(1, vehicle_id).bind(2, station_id);
  if (!row.step()) return std::nullopt;
  std::string id = row.text(0);
  row.run();
  return id;
}

// Runs `action` on the customer's vehicle inside a write transaction: 404 when the vehicle is not this
// customer's in the caller's station.
template <typename Action>
http::Response with_vehicle(const StationCall& call, Action action) {
  auto& [ctx, req, db, scope, body] = call;
  // The transaction opens before the vehicle lookup, so the action's checks and writes run against
  // the same state.
  store::Transaction tx(db, store::TxMode::Immediate);
  const std::string& customer_id = req.params.at("id");
  // station_vehicle gets both station and customer, so a vehicle id belonging to another customer
  // or station ends here as 404.
  auto vehicle = station_vehicle(db, scope.station_id, req.params.at("vehicleId"), customer_id);
  if (!vehicle) return http::error_reply(404, "VEHICLE_NOT_FOUND");
  http::Response reply = action(db, scope.station_id, customer_id, *vehicle);
  // Only replies below 300 commit; a 409 or 404 from the action leaves its writes uncommitted.
  if (reply.status < 300) tx.commit();
  return reply;
}

http::Response create_invite(const StationCall& call) {
  return with_vehicle(call, [](store::Connection& db, const std::string& station, const std::string&,
                                   const json& vehicle) {
    // A vehicle that already has a marketplace car id cannot take an invite.
    if (!vehicle["marketplaceCarId"].is_null()) return http::error_reply(409, "VEHICLE_ALREADY_LINKED");
    std::int64_t now = core::now_ms();
    const std::string vehicle_id = vehicle["id"].get<std::string>();
    // Revoking the earlier open codes first leaves the new code as the vehicle's only usable one.
    revoke_invites(db, station, vehicle_id, now);
    std::string code = new_invite_code();
    // Only the SHA-256 hex of the code is stored; the plain code appears once, in this reply.
    db.prepare(
          "INSERT INTO vehicle_link_invites (id, station_id, vehicle_id, code_hash, expires_at, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, core::new_uuid()).bind(2, station).bind(3, vehicle_id).bind(4, core::sha256_hex(code))
        .bind(5, now + kInviteLifetimeMs).bind(6, now).run();
    // expiresAt is the same now + 86,400,000 stored in expires_at, formatted by iso_moscow.
    return http::json_reply(201, {{"code", code}, {"expiresAt", core::iso_moscow(now + kInviteLifetimeMs)}});
  });
}

http::Response revoke_invite(const StationCall& call) {
  return with_vehicle(call, [](store::Connection& db, const std::string& station, const std::string&,
                                   const json& vehicle) {
    // Replies 200 even when nothing was open, with revoked set to 0.
    std::int64_t revoked = revoke_invites(db, station, vehicle["id"].get<std::string>(), core::now_ms());
    return http::json_reply(200, {{"revoked", revoked}});
  });
}

http::Response request_unlink(const StationCall& call) {
  return with_vehicle(call, [](store::Connection& db, const std::string& station, const std::string& customer,
                                   const json& vehicle) {
    if (vehicle["marketplaceCarId"].is_null()) return http::error_reply(409, "VEHICLE_NOT_LINKED");
    const std::string vehicle_id = vehicle["id"].get<std::string>();
    // A vehicle keeps at most one OPEN request through this route: a second is refused with 409.
    if (open_unlink_request(db, station, vehicle_id)) return http::error_reply(409, "UNLINK_ALREADY_REQUESTED");
    std::int64_t now = core::now_ms();
    std::string id = core::new_uuid();
    db.prepare(
          "INSERT INTO vehicle_unlink_requests (id, station_id, vehicle_id, status, created_at) "
          "VALUES (?1, ?2, ?3, 'OPEN', ?4)")
        .bind(1, id).bind(2, station).bind(3, vehicle_id).bind(4, now).run();
    // The event is written in the same transaction as the request, so both commit or neither does.
    record_event(db, station, customer, vehicle_id, "UNLINK_REQUESTED", now);
    return http::json_reply(201, {{"id", id}, {"vehicleId", vehicle_id}, {"createdAt", core::iso_moscow(now)}});
  });
}

http::Response cancel_unlink(const StationCall& call) {
  return with_vehicle(call, [](store::Connection& db, const std::string& station, const std::string& customer,
                                   const json& vehicle) {
    const std::string vehicle_id = vehicle["id"].get<std::string>();
    // The request cancelled is the open one found here; the caller names only the vehicle.
    auto open = open_unlink_request(db, station, vehicle_id);
    if (!open) return http::error_reply(404, "UNLINK_REQUEST_NOT_FOUND");
    std::int64_t now = core::now_ms();
    db.prepare("UPDATE vehicle_unlink_requests SET status = 'CANCELLED', closed_at = ?2 WHERE id = ?1")
        .bind(1, *open).bind(2, now).run();
    record_event(db, station, customer, vehicle_id, "UNLINK_REQUEST_CANCELLED", now);
    return http::json_reply(200, {{"id", *open}, {"vehicleId", vehicle_id}, {"status", "CANCELLED"}});
  });
}

http::Response link_audit(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  const std::string& customer_id = req.params.at("id");
  // Runs without a transaction; a missing customer gives 404 before any list is read.
  if (!customer_head(db, scope.station_id, customer_id)) return http::error_reply(404, "CUSTOMER_NOT_FOUND");
  json requests = json::array();
  {
    // The join keeps only open requests on vehicles the customer owns now, matched within the same
    // station.
    auto rows = db.prepare(
        "SELECT r.id, r.vehicle_id, r.created_at FROM vehicle_unlink_requests r "
        "JOIN vehicles v ON v.id = r.vehicle_id AND v.station_id = r.station_id "
        "WHERE r.station_id = ?1 AND v.customer_id = ?2 AND r.status = 'OPEN' ORDER BY r.created_at DESC");
    rows.bind(1, scope.station_id).bind(2, customer_id);
    while (rows.step()) {
      requests.push_back(
          {{"id", rows.text(0)}, {"vehicleId", rows.text(1)}, {"createdAt", core::iso_moscow(rows.integer(2))}});
    }
  }
  json events = json::array();
  {
    // Events are matched by the customer id stored on the event, newest first with id breaking
    // ties, at most 200 rows.
    auto rows = db.prepare(
        "SELECT id, created_at, vehicle_id, action, actor_role FROM vehicle_link_events "
        "WHERE station_id = ?1 AND customer_id = ?2 ORDER BY created_at DESC, id LIMIT ?3");
    rows.bind(1, scope.station_id).bind(2, customer_id).bind(3, kAuditLimit);
    while (rows.step()) {
      events.push_back({{"id", rows.text(0)},
                        {"createdAt", core::iso_moscow(rows.integer(1))},
                        {"vehicleId", text_or_null(rows, 2)},
                        {"action", rows.text(3)},
                        {"actorRole", rows.text(4)}});
    }
  }
  return http::json_reply(200, {{"requests", requests}, {"events", events}});
}

}  // namespace

void register_customer_link_routes(http::Router& router, ApiContext& ctx) {
  // POST and DELETE share each path: POST creates an invite or unlink request, DELETE revokes or
  // cancels it.
  const std::string base = "/partner/native-crm/customers/:id/vehicles/:vehicleId";
  router.post(base + "/link-invite", station_route(ctx, http::Capability::Customers, Body::None, create_invite));
  router.del(base + "/link-invite", station_route(ctx, http::Capability::Customers, Body::None, revoke_invite));
  router.post(base + "/unlink-request", station_route(ctx, http::Capability::Customers, Body::None, request_unlink));
  router.del(base + "/unlink-request", station_route(ctx, http::Capability::Customers, Body::None, cancel_unlink));
  router.get("/partner/native-crm/customers/:id/link-audit", station_route(ctx, http::Capability::Customers, Body::None, link_audit));
}

}  // namespace crmapi::api
