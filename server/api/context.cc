/*
 * Builds the shared API context and the wrapper that opens every station route. station_route's
 * lambda captures the context by reference, leases a connection per request and runs the session,
 * role and body checks before the handler is called.
 */
#include "api/context.h"

#include "core/crypto.h"
#include "http/json_body.h"

namespace crmapi::api {

// Members start in declaration order, so auth_ and both limiters read settings_ after it has been
// moved in, not the moved-from parameter.
ApiContext::ApiContext(store::Database& db, ApiSettings settings)
    : db_(db),
      settings_(std::move(settings)),
      auth_(settings_.session_idle),
      limiter_(db, settings_.login_limits),
      onec_limiter_(db, "onec-call", settings_.onec_free_calls, settings_.onec_backoff),
      decoy_hash_(core::hash_password(core::new_password(24))) {}

void connect_session_check(http::ServerOptions& options, ApiContext& ctx) {
  options.is_signed_in = [&ctx](const http::Request& head) {
    // The lease ends when the lambda returns, so the check holds a connection only for that one
    // request.
    auto lease = ctx.db().lease();
    return ctx.auth().session_user(head, *lease).has_value();
  };
}

http::Response role_forbidden() { return http::error_reply(403, "ROLE_FORBIDDEN"); }

http::Handler station_route(ApiContext& ctx, http::Capability needs, Body body, StationHandler handler) {
  return [&ctx, needs, body, handler = std::move(handler)](http::Request& req) -> http::Response {
    // The lease lives until the handler returns, which keeps the StationCall's db reference valid
    // for the whole call.
    auto lease = ctx.db().lease();
    auto scope = ctx.auth().require_station(req, *lease);
    if (!scope) return scope.error();
    if (!http::scope_allows(*scope, needs)) return role_forbidden();
    // Stays null for Body::None routes, as StationCall documents.
    nlohmann::json object;
    if (body == Body::JsonObject) {
      auto parsed = http::parse_json_object(req);
      if (!parsed) return parsed.error();
      object = std::move(*parsed);
    }
    return handler(StationCall{ctx, req, *lease, *scope, object});
  };
}

}  // namespace crmapi::api
