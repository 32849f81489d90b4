// Stations' contract applications with their legal and bank details. A checked application makes the
// station's marketplace status APPROVED, a signed contract ACTIVE; neither touches CRM access.
#include <nlohmann/json.hpp>

#include "api/admin_routes.h"
#include "api/admin_stations.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

constexpr std::string_view kContractSelect =
    "SELECT station_id, name, city, address, lat, lng, image_path, service_ids, make_slugs, amenity_keys, "
    " work_schedule, contract_status, legal, contract_signed_at FROM partner_accounts ";

// Parses with exceptions off, so stored text that fails to parse yields a discarded value and the
// caller's fallback instead of a throw.
json parsed_or(const std::string& text, json fallback) {
  json value = json::parse(text, nullptr, false);
  return value.is_discarded() ? fallback : value;
}

// Column numbers follow kContractSelect: 0 is station_id, 11 contract_status, 12 legal, 13
// contract_signed_at. Stored JSON that fails to parse or has the wrong shape is answered as an
// empty object, empty array or null rather than failing the request.
json contract_json(const store::Statement& row) {
  json legal = parsed_or(row.text(12), json::object());
  if (!legal.is_object()) legal = json::object();
  auto list = [&](int column) {
    json value = parsed_or(row.text(column), json::array());
    return value.is_array() ? value : json::array();
  };
  // The station id is answered as both id and serviceId.
  json out = {{"id", row.text(0)},
              {"serviceId", row.text(0)},
              {"serviceName", row.text(1)},
              {"city", row.text(2)},
              {"address", row.text(3)},
              {"lat", row.real(4)},
              {"lng", row.real(5)},
              {"imagePath", row.is_null(6) ? json(nullptr) : json(row.text(6))},
              {"serviceIds", list(7)},
              {"makeSlugs", list(8)},
              {"amenityKeys", list(9)},
              {"workSchedule", row.is_null(10) ? json(nullptr) : parsed_or(row.text(10), nullptr)},
              {"contractStatus", row.text(11)},
              {"contractSignedAt", row.is_null(13) ? json(nullptr) : json(core::iso_moscow(row.integer(13)))}};
  // Each of these fourteen legal and bank keys is always present in the answer; a key missing from
  // the stored legal object, or a legal object that could not be read, gives null.
  for (const char* key : {"legalName", "entityType", "inn", "ogrn", "kpp", "legalAddress", "contactName", "contactPhone",
                          "contactEmail", "bankName", "bik", "settlementAccount", "correspondentAccount",
                          "contractNumber"}) {
    out[key] = legal.contains(key) ? legal[key] : json(nullptr);
  }
  return out;
}

std::optional<json> load_contract(store::Connection& db, const std::string& station_id) {
  // Only stations with a contract_status count as applications, so a station that never applied
  // gives nothing here and 404 in decide.
  auto query = db.prepare(std::string(kContractSelect) + "WHERE station_id = ?1 AND contract_status IS NOT NULL");
  query.bind(1, station_id);
  if (!query.step()) return std::nullopt;
  return contract_json(query);
}

// Applications waiting for a check first, then the newest.
http::Response list(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  // `contract_status <> 'PENDING'` is 0 for pending rows and 1 for the rest, so PENDING sorts
  // first; station_id orders rows with equal updated_at.
  auto query = db.prepare(std::string(kContractSelect) +
                          "WHERE contract_status IS NOT NULL "
                          "ORDER BY contract_status <> 'PENDING', updated_at DESC, station_id");
  json out = json::array();
  while (query.step()) out.push_back(contract_json(query));
  return http::json_reply(200, out);
}

http::Response decide(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  http::FieldReader fields(body);
  auto status = fields.code("contractStatus", http::Presence::Required, {"APPROVED", "SIGNED", "REJECTED"});
  auto number = fields.text("contractNumber", http::Presence::Optional, 64);
  if (!fields.ok()) return *fields.error();
  std::optional<std::int64_t> signed_at;
  // A given contractSignedAt must be ISO 8601 text; a number or unreadable text is refused with
  // 400 even when the status is not SIGNED, though only SIGNED uses the date.
  if (body.contains("contractSignedAt") && !body["contractSignedAt"].is_null()) {
    signed_at = body["contractSignedAt"].is_string()
                    ? core::parse_iso8601(body["contractSignedAt"].get<std::string>())
                    : std::nullopt;
    if (!signed_at) return http::error_reply(400, "VALIDATION_ERROR", "contractSignedAt");
  }
  const std::string& id = req.params.at("id");
  std::int64_t now = core::now_ms();
  store::Transaction tx(db, store::TxMode::Immediate);
  // Checked inside the Immediate transaction, so the application cannot vanish between this check
  // and the update.
  if (!load_contract(db, id)) return http::error_reply(404, "CONTRACT_NOT_FOUND");
  db.prepare("UPDATE partner_accounts SET contract_status = ?2, updated_at = ?3 WHERE station_id = ?1")
      .bind(1, id).bind(2, *status).bind(3, now).run();
  // REJECTED changes only contract_status and leaves the marketplace status as it is.
  if (*status == "APPROVED") set_marketplace_status(db, id, "APPROVED");
  if (*status == "SIGNED") {
    set_marketplace_status(db, id, "ACTIVE");
    db.prepare("UPDATE partner_accounts SET contract_signed_at = ?2 WHERE station_id = ?1")
        .bind(1, id).bind(2, signed_at.value_or(now)).run();
    // The contract number goes into the legal JSON only on signing and only when non-empty; an
    // empty or absent number keeps whatever is stored.
    if (number && !number->empty()) {
      db.prepare("UPDATE partner_accounts SET legal = json_set(legal, '$.contractNumber', ?2) WHERE station_id = ?1")
          .bind(1, id).bind(2, *number).run();
    }
  }
  // Reloaded before commit, so the answer shows exactly what this transaction wrote.
  json out = *load_contract(db, id);
  tx.commit();
  return http::json_reply(200, out);
}

}  // namespace

void register_admin_contract_routes(http::Router& router, ApiContext& ctx) {
  router.get("/admin/partner-contracts", admin_route(ctx, Body::None, list));
  router.patch("/admin/partner-contracts/:id", admin_route(ctx, Body::JsonObject, decide));
}

}  // namespace crmapi::api
