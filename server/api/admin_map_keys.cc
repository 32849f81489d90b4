// The map service's keys: sealed at rest like the other integration secrets and never read back;
// administrators only learn whether each one is set.
#include <vector>

#include <nlohmann/json.hpp>

#include "api/admin_routes.h"
#include "core/text.h"
#include "core/time.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxKeyChars = 512;

struct KeyField {
  const char* field;  // in the request
  const char* name;   // in storage
  const char* state;  // in the answer
};

constexpr KeyField kKeys[] = {
    {"geocoderKey", "YANDEX_GEOCODER", "geocoderConfigured"},
    {"mapsBrowserKey", "YANDEX_MAPS_BROWSER", "mapsBrowserConfigured"},
};

json state_json(store::Connection& db) {
  json out = json::object();
  for (const KeyField& key : kKeys) {
    out[key.state] = db.prepare("SELECT 1 FROM integration_secrets WHERE name = ?1").bind(1, key.name).has_row();
  }
  return out;
}

http::Response state(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  return http::json_reply(200, state_json(db));
}

// Printable ASCII without blanks: what map service keys are made of.
bool is_key_text(std::string_view text) {
  if (text.empty() || text.size() > kMaxKeyChars) return false;
  for (char c : text) {
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

// Replaces the keys given; a key left out stays as it is.
http::Response save(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  std::vector<std::pair<const KeyField*, std::string>> given;
  for (const KeyField& key : kKeys) {
    if (!body.contains(key.field) || body[key.field].is_null()) continue;
    if (!body[key.field].is_string()) return http::error_reply(400, "VALIDATION_ERROR", key.field);
    std::string text = core::trim(body[key.field].get<std::string>());
    if (text.empty()) continue;
    if (!is_key_text(text)) return http::error_reply(400, "VALIDATION_ERROR", key.field);
    given.emplace_back(&key, std::move(text));
  }
  if (given.empty()) return http::error_reply(400, "NO_KEYS_GIVEN");
  if (!ctx.settings().supplier_key) {
    return http::error_reply(503, "SECRET_ENCRYPTION_NOT_CONFIGURED", "The server has no key for integration secrets");
  }
  std::int64_t now = core::now_ms();
  store::Transaction tx(db, store::TxMode::Immediate);
  for (const auto& [key, text] : given) {
    db.prepare(
          "INSERT INTO integration_secrets (name, sealed, updated_by, updated_at) VALUES (?1, ?2, ?3, ?4) "
          "ON CONFLICT (name) DO UPDATE SET sealed = excluded.sealed, updated_by = excluded.updated_by, "
          "updated_at = excluded.updated_at")
        .bind(1, key->name).bind(2, ctx.settings().supplier_key->seal(text)).bind(3, admin.id).bind(4, now)
        .run();
  }
  json out = state_json(db);
  tx.commit();
  return http::json_reply(200, out);
}

}  // namespace

void register_admin_map_key_routes(http::Router& router, ApiContext& ctx) {
  router.get("/admin/settings/yandex", admin_route(ctx, Body::None, state));
  router.put("/admin/settings/yandex", admin_route(ctx, Body::JsonObject, save));
}

}  // namespace crmapi::api
