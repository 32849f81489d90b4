#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "api/login_limiter.h"
#include "api/supplier_secrets.h"
#include "http/auth.h"
#include "http/roles.h"
#include "http/router.h"
#include "http/server.h"
#include "store/db.h"

namespace crmapi::api {

struct ApiSettings {
  std::chrono::minutes session_idle{14 * 24 * 60};
  LoginLimits login_limits;
  std::optional<std::filesystem::path> uploads_dir;
  std::optional<std::filesystem::path> updates_dir;
  // Seals supplier credentials; without it supplier connections are refused.
  std::optional<suppliers::SecretKey> supplier_key;
  // Where the outside world reaches this server ("https://crm.example.ru"): the exchange webhook's
  // address is made from it.
  std::string public_origin = "https://localhost:8443";
  // The simulated external CRM serves the subdomains of this domain.
  std::string external_crm_domain = "stocrm.local";
  // How long a supplier offer stays orderable.
  std::chrono::minutes offer_lifetime{8};
  // The 1C pairing and cloud-check calls a station may make before they slow down.
  int onec_free_calls = 10;
  Backoff onec_backoff;
};

// What every business area's routes share: the database, the session check and station scope, and
// the sign-in and 1C call limiters. Lives as long as the server.
class ApiContext {
 public:
  ApiContext(store::Database& db, ApiSettings settings);

  store::Database& db() { return db_; }
  const http::Auth& auth() const { return auth_; }
  LoginLimiter& limiter() { return limiter_; }
  CallLimiter& onec_limiter() { return onec_limiter_; }
  const ApiSettings& settings() const { return settings_; }
  // A hash that sign-in checks when the phone is unknown, so both refusals cost the same time.
  const std::string& decoy_hash() const { return decoy_hash_; }

 private:
  store::Database& db_;
  ApiSettings settings_;
  http::Auth auth_;
  LoginLimiter limiter_;
  CallLimiter onec_limiter_;
  std::string decoy_hash_;
};

// Lets the server tell signed-in requests (larger bodies allowed) from the others by their session.
void connect_session_check(http::ServerOptions& options, ApiContext& ctx);

// What a station route's handler works with, valid for the length of the call. Handlers unpack it:
// `auto& [ctx, req, db, scope, body] = call;`
struct StationCall {
  ApiContext& ctx;
  http::Request& req;
  store::Connection& db;  // leased for the whole call
  const http::StationScope& scope;
  const nlohmann::json& body;  // the JSON object for Body::JsonObject routes, else null
};

enum class Body { None, JsonObject };

using StationHandler = std::function<http::Response(const StationCall&)>;

// The opening every station route shares, in this order: a connection from the pool, the session
// and station check (401/403 as Auth::require_station answers), the caller's role against what the
// route needs (403 ROLE_FORBIDDEN) and, for Body::JsonObject, the body parsed as a JSON object
// (400 INVALID_JSON); then the handler.
http::Handler station_route(ApiContext& ctx, http::Capability needs, Body body, StationHandler handler);

// The refusal of a caller whose role lacks a capability.
http::Response role_forbidden();

}  // namespace crmapi::api
