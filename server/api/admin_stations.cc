// The marketplace's figures and its stations as administrators moderate them: the verified mark, and
// suspension that closes both marketplace work and the CRM until restored.
#include <cmath>

#include <nlohmann/json.hpp>

#include "api/admin_routes.h"
#include "api/admin_stations.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

// While a suspension record exists, the new status goes into prior_market_status, so the station
// stays SUSPENDED and takes that status when restored; changes() > 0 tells the two cases apart.
// Otherwise the partner account is updated directly, and a station without one is left unchanged.
void set_marketplace_status(store::Connection& db, const std::string& station_id, std::string_view status) {
  db.prepare("UPDATE station_suspensions SET prior_market_status = ?2 WHERE station_id = ?1")
      .bind(1, station_id).bind(2, status).run();
  if (db.changes() > 0) return;
  db.prepare("UPDATE partner_accounts SET status = ?2, updated_at = ?3 WHERE station_id = ?1")
      .bind(1, station_id).bind(2, status).bind(3, core::now_ms()).run();
}

namespace {

using nlohmann::json;

// Yields 0 when the query returns no row; callers pass single-value aggregate queries.
std::int64_t count_of(store::Connection& db, std::string_view sql) {
  auto query = db.prepare(sql);
  return query.step() ? query.integer(0) : 0;
}

http::Response stats(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  // Users excludes administrators and inactive accounts; open requests counts both OPEN and
  // MATCHING.
  return http::json_reply(
      200, {{"users", count_of(db, "SELECT COUNT(*) FROM users WHERE role <> 'ADMIN' AND active = 1")},
            {"services", count_of(db, "SELECT COUNT(*) FROM stations")},
            {"openRequests", count_of(db, "SELECT COUNT(*) FROM marketplace_requests WHERE status IN ('OPEN', 'MATCHING')")}});
}

json text_or_null(const store::Statement& row, int column) {
  return row.is_null(column) ? json(nullptr) : json(row.text(column));
}

// A station as the moderation list shows it. Without a partner account its CRM state stands for the status.
json station_json(const store::Statement& row) {
  // Parsing with exceptions off turns malformed legal JSON into a discarded value that is not an
  // object, so the email becomes null instead of failing the whole list.
  json legal = row.is_null(11) ? json::object() : json::parse(row.text(11), nullptr, false);
  json email = legal.is_object() && legal.contains("contactEmail") ? legal["contactEmail"] : json(nullptr);
  std::string crm_status = row.text(4);
  // The CRM state wins when it is SUSPENDED or when column 9 is NULL (no partner account from the
  // LEFT JOIN); e.g. CRM SUSPENDED with partner ACTIVE reports SUSPENDED.
  json status = crm_status == "SUSPENDED" || row.is_null(9) ? json(crm_status) : json(row.text(9));
  // Name, city and address prefer the partner account's non-empty value and fall back to the
  // station's; rating is rounded to one decimal (4.26 becomes 42.6, rounds to 43, gives 4.3) and
  // is 0.0 without reviews.
  return {{"id", row.text(0)},
          {"name", row.is_null(5) || row.text(5).empty() ? row.text(1) : row.text(5)},
          {"city", row.is_null(6) || row.text(6).empty() ? row.text(2) : row.text(6)},
          {"address", row.is_null(7) || row.text(7).empty() ? row.text(3) : row.text(7)},
          {"imagePath", text_or_null(row, 8)},
          {"owner", {{"name", row.text(12)}, {"phone", row.text(13)}, {"email", email}}},
          {"verified", !row.is_null(14) && row.integer(14) != 0},
          {"status", status},
          {"crmStatus", crm_status},
          {"contractStatus", text_or_null(row, 10)},
          {"rating", row.is_null(15) ? 0.0 : std::round(row.real(15) * 10) / 10},
          {"reviewCount", row.integer(16)}};
}

// Column positions here are the indices station_json reads; the trailing space lets callers append
// WHERE or ORDER BY directly.
constexpr std::string_view kStationSelect =
    "SELECT s.id, s.name, s.city, s.address, s.crm_status, p.name, p.city, p.address, p.image_path, p.status, "
    " p.contract_status, p.legal, u.name, u.phone, p.verified, "
    " (SELECT AVG(rating) FROM partner_reviews r WHERE r.station_id = s.id), "
    " (SELECT COUNT(*) FROM partner_reviews r WHERE r.station_id = s.id) "
    "FROM stations s JOIN users u ON u.id = s.owner_user_id LEFT JOIN partner_accounts p ON p.station_id = s.id ";

std::optional<json> load_station(store::Connection& db, const std::string& id) {
  auto query = db.prepare(std::string(kStationSelect) + "WHERE s.id = ?1");
  query.bind(1, id);
  if (!query.step()) return std::nullopt;
  return station_json(query);
}

http::Response services(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  // Oldest stations first, with id breaking ties in creation time.
  auto query = db.prepare(std::string(kStationSelect) + "ORDER BY s.created_at, s.id");
  json out = json::array();
  while (query.step()) out.push_back(station_json(query));
  return http::json_reply(200, out);
}

// The verified mark belongs to the station's marketplace account.
http::Response verify(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  http::FieldReader fields(body);
  auto verified = fields.boolean("verified", http::Presence::Required);
  if (!fields.ok()) return *fields.error();
  const std::string& id = req.params.at("id");
  store::Transaction tx(db, store::TxMode::Immediate);
  // The station check comes first, so a missing station gives 404 while a station without a
  // partner account gives 409 below, when the update touches no row.
  if (!load_station(db, id)) return http::error_reply(404, "SERVICE_NOT_FOUND");
  db.prepare("UPDATE partner_accounts SET verified = ?2, updated_at = ?3 WHERE station_id = ?1")
      .bind(1, id).bind(2, *verified).bind(3, core::now_ms()).run();
  if (db.changes() == 0) return http::error_reply(409, "NO_PARTNER_ACCOUNT");
  json out = *load_station(db, id);
  tx.commit();
  return http::json_reply(200, out);
}

// The status a suspended station returns to when nothing recorded it (a suspension made outside this
// panel): its contract decides.
std::string market_status_after(store::Connection& db, const std::string& station_id) {
  // A missing account or NULL contract gives PENDING; SIGNED maps to ACTIVE, APPROVED stays
  // APPROVED, and any other contract gives PENDING.
  auto query = db.prepare("SELECT contract_status FROM partner_accounts WHERE station_id = ?1");
  query.bind(1, station_id);
  if (!query.step() || query.is_null(0)) return "PENDING";
  std::string contract = query.text(0);
  if (contract == "SIGNED") return "ACTIVE";
  if (contract == "APPROVED") return "APPROVED";
  return "PENDING";
}

// SUSPEND closes the station's marketplace work and its CRM, remembering both states; RESTORE brings
// them back.
http::Response change_status(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  http::FieldReader fields(body);
  auto action = fields.code("action", http::Presence::Required, {"SUSPEND", "RESTORE"});
  auto reason = fields.text("reason", http::Presence::Optional, 1000);
  if (!fields.ok()) return *fields.error();
  const std::string& id = req.params.at("id");
  std::int64_t now = core::now_ms();
  // All reads and writes share one write transaction, so two concurrent SUSPEND calls cannot both
  // pass the ALREADY_SUSPENDED check.
  store::Transaction tx(db, store::TxMode::Immediate);
  std::string crm_status;
  {
    auto query = db.prepare("SELECT crm_status FROM stations WHERE id = ?1");
    query.bind(1, id);
    if (!query.step()) return http::error_reply(404, "SERVICE_NOT_FOUND");
    crm_status = query.text(0);
  }
  // Stays empty for a station with no partner account and is then stored as a NULL prior status.
  std::optional<std::string> market_status;
  {
    auto query = db.prepare("SELECT status FROM partner_accounts WHERE station_id = ?1");
    query.bind(1, id);
    if (query.step()) market_status = query.text(0);
  }
  bool recorded = db.prepare("SELECT 1 FROM station_suspensions WHERE station_id = ?1").bind(1, id).has_row();
  if (*action == "SUSPEND") {
    // Either a suspension record or a CRM status of SUSPENDED counts as already suspended.
    if (recorded || crm_status == "SUSPENDED") return http::error_reply(409, "ALREADY_SUSPENDED");
    // Both prior states are recorded before they are overwritten; an empty reason is stored as
    // NULL.
    db.prepare(
          "INSERT INTO station_suspensions (station_id, reason, prior_crm_status, prior_market_status, suspended_by, "
          "suspended_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, id).bind(2, reason && !reason->empty() ? reason : std::nullopt).bind(3, crm_status)
        .bind(4, market_status).bind(5, admin.id).bind(6, now)
        .run();
    db.prepare("UPDATE stations SET crm_status = 'SUSPENDED' WHERE id = ?1").bind(1, id).run();
    // Touches no row when the station has no partner account.
    db.prepare("UPDATE partner_accounts SET status = 'SUSPENDED', updated_at = ?2 WHERE station_id = ?1")
        .bind(1, id).bind(2, now).run();
  } else if (recorded) {
    // Restoring from the record: these subqueries read the record, so it is deleted only after
    // both updates.
    db.prepare(
          "UPDATE stations SET crm_status = (SELECT prior_crm_status FROM station_suspensions WHERE station_id = ?1) "
          "WHERE id = ?1")
        .bind(1, id).run();
    // COALESCE keeps the current status when no prior market status was recorded.
    db.prepare(
          "UPDATE partner_accounts SET updated_at = ?2, status = COALESCE((SELECT prior_market_status FROM "
          "station_suspensions WHERE station_id = ?1), status) WHERE station_id = ?1")
        .bind(1, id).bind(2, now).run();
    db.prepare("DELETE FROM station_suspensions WHERE station_id = ?1").bind(1, id).run();
  } else if (crm_status == "SUSPENDED" || market_status == "SUSPENDED") {
    // Suspended without a record: each update is guarded by = 'SUSPENDED', so only the side that
    // is suspended changes; the CRM returns to APPROVED and the marketplace status is derived from
    // the contract, e.g. SIGNED gives ACTIVE.
    db.prepare("UPDATE stations SET crm_status = 'APPROVED' WHERE id = ?1 AND crm_status = 'SUSPENDED'").bind(1, id).run();
    db.prepare("UPDATE partner_accounts SET status = ?2, updated_at = ?3 WHERE station_id = ?1 AND status = 'SUSPENDED'")
        .bind(1, id).bind(2, market_status_after(db, id)).bind(3, now).run();
  } else {
    // Reached only when no record exists and neither state is SUSPENDED.
    return http::error_reply(409, "NOT_SUSPENDED");
  }
  // Reread inside the transaction so the reply shows the written states.
  json out = *load_station(db, id);
  tx.commit();
  return http::json_reply(200, out);
}

}  // namespace

void register_admin_station_routes(http::Router& router, ApiContext& ctx) {
  router.get("/admin/stats", admin_route(ctx, Body::None, stats));
  router.get("/admin/services", admin_route(ctx, Body::None, services));
  router.patch("/admin/services/:id/verify", admin_route(ctx, Body::JsonObject, verify));
  router.patch("/admin/services/:id/status", admin_route(ctx, Body::JsonObject, change_status));
}

}  // namespace crmapi::api
