// The client's side of intake acts, for a signed-in person's account (role CLIENT): the acts sent to
// it, the decision on a waiting one, and unlinking a vehicle from the account, which withdraws the
// acts of that vehicle still waiting for a decision.
#include <nlohmann/json.hpp>

#include "api/order_acts.h"
#include "api/records.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxCommentChars = 1000;

// Runs `action` for a signed-in CLIENT account inside a write transaction; 403 CLIENT_ONLY otherwise.
template <typename Action>
http::Response as_client(ApiContext& ctx, http::Request& req, store::TxMode mode, Action action) {
  auto lease = ctx.db().lease();
  auto user = ctx.auth().require_user(req, *lease);
  if (!user) return user.error();
  if (user->role != "CLIENT") return http::error_reply(403, "CLIENT_ONLY");
  store::Transaction tx(*lease, mode);
  http::Response reply = action(*lease, *user);
  if (reply.status < 300) tx.commit();
  return reply;
}

http::Response my_acts(ApiContext& ctx, http::Request& req) {
  return as_client(ctx, req, store::TxMode::Deferred, [](store::Connection& db, const http::SessionUser& user) {
    json list = json::array();
    auto query = db.prepare(
        "SELECT i.id, i.revision, i.status, i.created_at, i.client_comment, i.digest, i.snapshot, s.name "
        "FROM intake_acts i JOIN stations s ON s.id = i.station_id "
        "JOIN customers c ON c.id = i.customer_id AND c.marketplace_user_id = i.client_user_id "
        "WHERE i.client_user_id = ?1 ORDER BY i.created_at DESC LIMIT 200");
    query.bind(1, user.id);
    while (query.step()) {
      list.push_back({{"id", query.text(0)},
                      {"revision", query.integer(1)},
                      {"status", query.text(2)},
                      {"createdAt", core::iso_moscow(query.integer(3))},
                      {"clientComment", text_or_null(query, 4)},
                      {"digest", query.text(5)},
                      {"snapshot", json::parse(query.text(6), nullptr, false)},
                      {"stationName", query.text(7)}});
    }
    return http::json_reply(200, {{"acts", list}});
  });
}

// APPROVED or DISPUTED (with the client's comment) for a revision still waiting; the account must
// still be the one the customer record is linked to.
http::Response decide(ApiContext& ctx, http::Request& req) {
  auto parsed = http::parse_json_object(req);
  if (!parsed) return parsed.error();
  json body = std::move(*parsed);
  http::FieldReader fields(body);
  auto decision = fields.code("decision", http::Presence::Required, {"APPROVED", "DISPUTED"});
  auto comment = fields.text("comment", http::Presence::Optional, kMaxCommentChars);
  if (!fields.ok()) return *fields.error();
  if (*decision == "DISPUTED" && (!comment || comment->empty())) return http::error_reply(400, "COMMENT_REQUIRED");
  const std::string act_id = req.params.at("id");
  return as_client(ctx, req, store::TxMode::Immediate, [&](store::Connection& db, const http::SessionUser& user) {
    auto act = db.prepare(
        "SELECT i.status FROM intake_acts i JOIN customers c ON c.id = i.customer_id "
        "WHERE i.id = ?1 AND i.client_user_id = ?2 AND c.marketplace_user_id = ?2");
    act.bind(1, act_id).bind(2, user.id);
    if (!act.step()) return http::error_reply(404, "ACT_NOT_FOUND");
    std::string status = act.text(0);
    act.run();
    if (status != "PENDING") return http::error_reply(409, "ACT_NOT_PENDING");
    std::int64_t now = core::now_ms();
    std::optional<std::string> kept_comment;
    if (*decision == "DISPUTED") kept_comment = comment;
    db.prepare("UPDATE intake_acts SET status = ?2, client_comment = ?3, decided_at = ?4 WHERE id = ?1 AND status = 'PENDING'")
        .bind(1, act_id).bind(2, *decision).bind(3, kept_comment).bind(4, now).run();
    return http::json_reply(200, {{"id", act_id}, {"status", *decision}, {"clientComment", kept_comment ? json(*kept_comment) : json(nullptr)}});
  });
}

// The client ends the link of one of the own vehicles: the vehicle loses its marketplace car, an
// open unlink request of the station is accepted, and waiting acts of the vehicle are withdrawn.
http::Response unlink_vehicle(ApiContext& ctx, http::Request& req) {
  const std::string vehicle_id = req.params.at("vehicleId");
  return as_client(ctx, req, store::TxMode::Immediate, [&](store::Connection& db, const http::SessionUser& user) {
    auto vehicle = db.prepare(
        "SELECT v.station_id, v.customer_id FROM vehicles v JOIN customers c ON c.id = v.customer_id "
        "WHERE v.id = ?1 AND c.marketplace_user_id = ?2 AND v.marketplace_car_id IS NOT NULL");
    vehicle.bind(1, vehicle_id).bind(2, user.id);
    if (!vehicle.step()) return http::error_reply(404, "VEHICLE_NOT_FOUND");
    std::string station = vehicle.text(0);
    std::string customer = vehicle.text(1);
    vehicle.run();
    std::int64_t now = core::now_ms();
    db.prepare("UPDATE vehicles SET marketplace_car_id = NULL WHERE id = ?1").bind(1, vehicle_id).run();
    db.prepare("UPDATE vehicle_unlink_requests SET status = 'ACCEPTED', closed_at = ?2 WHERE vehicle_id = ?1 AND status = 'OPEN'")
        .bind(1, vehicle_id).bind(2, now).run();
    db.prepare(
          "INSERT INTO vehicle_link_events (id, station_id, customer_id, vehicle_id, action, actor_role, created_at) "
          "VALUES (?1, ?2, ?3, ?4, 'LINK_REVOKED', 'CLIENT', ?5)")
        .bind(1, core::new_uuid()).bind(2, station).bind(3, customer).bind(4, vehicle_id).bind(5, now).run();
    std::int64_t withdrawn = acts::withdraw_pending(db, vehicle_id, now);
    return http::json_reply(200, {{"vehicleId", vehicle_id}, {"withdrawnActs", withdrawn}});
  });
}

}  // namespace

void register_client_act_routes(http::Router& router, ApiContext& ctx) {
  router.get("/me/intake-acts", [&ctx](http::Request& req) { return my_acts(ctx, req); });
  router.post("/me/intake-acts/:id/decision", [&ctx](http::Request& req) { return decide(ctx, req); });
  router.post("/me/vehicles/:vehicleId/unlink", [&ctx](http::Request& req) { return unlink_vehicle(ctx, req); });
}

}  // namespace crmapi::api
