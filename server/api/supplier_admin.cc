// Administration of the station's supplier connections: non-secret delivery and contact data changed
// without touching the sealed keys, switching a connection on or off, and a safe check that searches
// one article through the provider's adapter and never orders.
#include <nlohmann/json.hpp>

#include "api/settings_routes.h"
#include "api/supplier_connections.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

const std::string kBase = "/partner/native-crm/stock/supplier-api/connections";

std::optional<std::string> nonempty(const std::optional<std::string>& text) {
  return text && !text->empty() ? text : std::nullopt;
}

json saved_connection(store::Connection& db, const std::string& station, const std::string& id) {
  auto found = find_connection(db, station, id);
  return found ? connection_json(*found) : json(nullptr);
}

// PATCH /connections/:id: either `active` alone, or the six non-secret fields (an absent or empty one
// is cleared). The sealed credentials stay as they are.
http::Response update_connection(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  const std::string& id = req.params.at("id");
  http::FieldReader fields(body);
  auto active = fields.boolean("active", http::Presence::Optional);
  auto delivery = fields.text("deliveryId", http::Presence::Optional, 60);
  auto address = fields.text("addressId", http::Presence::Optional, 60);
  auto payment = fields.text("paymentId", http::Presence::Optional, 60);
  auto requisite = fields.text("requisiteId", http::Presence::Optional, 60);
  auto contact_name = fields.text("contactName", http::Presence::Optional, 160);
  auto contact_phone = fields.text("contactPhone", http::Presence::Optional, 30);
  if (!fields.ok()) return *fields.error();

  store::Transaction tx(db, store::TxMode::Immediate);
  auto found = find_connection(db, scope.station_id, id);
  if (!found) return http::error_reply(404, "SUPPLIER_CONNECTION_NOT_FOUND");
  std::int64_t now = core::now_ms();
  if (active) {
    db.prepare("UPDATE supplier_connections SET active = ?3, updated_at = ?4 WHERE id = ?1 AND station_id = ?2")
        .bind(1, id).bind(2, scope.station_id).bind(3, *active).bind(4, now)
        .run();
  } else {
    // АвтоТО and Автопитер agree delivery and payment in the supplier's own cabinet.
    const std::string& provider = found->connection.provider;
    bool codes = provider == "ROSSKO" || provider == "ZAP82";
    auto code = [codes](const std::optional<std::string>& value) { return codes ? nonempty(value) : std::nullopt; };
    db.prepare(
          "UPDATE supplier_connections SET delivery_id = ?3, address_id = ?4, payment_id = ?5, requisite_id = ?6, "
          "contact_name = ?7, contact_phone = ?8, updated_at = ?9 WHERE id = ?1 AND station_id = ?2")
        .bind(1, id).bind(2, scope.station_id).bind(3, code(delivery)).bind(4, code(address)).bind(5, code(payment))
        .bind(6, code(requisite)).bind(7, nonempty(contact_name)).bind(8, nonempty(contact_phone)).bind(9, now)
        .run();
  }
  json out = saved_connection(db, scope.station_id, id);
  tx.commit();
  return http::json_reply(200, {{"connection", out}});
}

// POST /connections/:id/check: one search with a real article; offers are counted, not kept.
http::Response check_connection(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto q = fields.text("q", http::Presence::Required, 70, 3);
  if (!fields.ok()) return *fields.error();
  auto connection = usable_connection(ctx, db, scope.station_id, req.params.at("id"));
  if (!connection) return connection.error();
  std::int64_t now = core::now_ms();
  auto answer = suppliers::adapter_for(connection->connection.provider).search(connection->connection, *q, now);
  if (!answer) return supplier_refusal(answer.error());
  return http::json_reply(200, {{"checkedAt", core::iso_moscow(now)}, {"offersFound", answer->size()}});
}

}  // namespace

void register_supplier_admin_routes(http::Router& router, ApiContext& ctx) {
  router.patch(kBase + "/:id", station_route(ctx, http::Capability::Stock, Body::JsonObject, update_connection));
  router.post(kBase + "/:id/check", station_route(ctx, http::Capability::Stock, Body::JsonObject, check_connection));
}

}  // namespace crmapi::api
