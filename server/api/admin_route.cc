/*
 * Wraps an admin handler so the leased connection stays alive until the handler returns; a failed
 * administrator check or unreadable body answers before the handler runs, and routes without a
 * JSON body pass a null one.
 */
#include "api/admin_route.h"

#include "http/json_body.h"

namespace crmapi::api {

http::Handler admin_route(ApiContext& ctx, Body body, AdminHandler handler) {
  return [&ctx, body, handler = std::move(handler)](http::Request& req) -> http::Response {
    auto lease = ctx.db().lease();
    auto admin = http::require_admin(ctx.auth(), req, *lease);
    if (!admin) return admin.error();
    nlohmann::json object;
    if (body == Body::JsonObject) {
      auto parsed = http::parse_json_object(req);
      if (!parsed) return parsed.error();
      object = std::move(*parsed);
    }
    return handler(AdminCall{ctx, req, *lease, *admin, object});
  };
}

}  // namespace crmapi::api
