// The signed-in account: who it is, whether it may enter the CRM, and its staff record.
#include <nlohmann/json.hpp>

#include "api/areas.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

http::Response me(ApiContext& ctx, http::Request& req) {
  auto lease = ctx.db().lease();
  auto user = ctx.auth().require_user(req, *lease);
  if (!user) return user.error();
  return http::json_reply(200, {{"id", user->id}, {"role", user->role}, {"name", user->name}, {"phone", user->phone}});
}

// A CLIENT account that nobody invited is not refused here: the CRM access of the account itself is
// open, and the staff lookup that follows tells the person that no station has invited them yet.
http::Response crm_access(ApiContext& ctx, http::Request& req) {
  auto lease = ctx.db().lease();
  auto user = ctx.auth().require_user(req, *lease);
  if (!user) return user.error();
  auto membership = http::Auth::membership_of(*user, *lease);
  if (!membership) {
    if (user->role == "CLIENT") return http::json_reply(200, {{"approved", true}, {"reason", nullptr}});
    return http::json_reply(200, {{"approved", false}, {"reason", "NO_STATION"}});
  }
  if (membership->crm_status == "APPROVED") return http::json_reply(200, {{"approved", true}, {"reason", nullptr}});
  if (membership->crm_status == "SUSPENDED") {
    return http::json_reply(200, {{"approved", false}, {"reason", "CRM_SUSPENDED"}});
  }
  return http::json_reply(200, {{"approved", false}, {"reason", "PENDING_APPROVAL"}});
}

http::Response staff_me(ApiContext& ctx, http::Request& req) {
  auto lease = ctx.db().lease();
  auto user = ctx.auth().require_user(req, *lease);
  if (!user) return user.error();
  auto membership = http::Auth::membership_of(*user, *lease);
  if (!membership) return http::error_reply(404, "STAFF_NOT_FOUND");
  json record = {{"id", membership->staff_id ? json(*membership->staff_id) : json(nullptr)},
                 {"role", membership->staff_role},
                 {"serviceId", membership->station_id},
                 {"serviceName", membership->station_name},
                 {"userId", user->id},
                 {"name", user->name},
                 {"phone", user->phone},
                 {"masterId", nullptr},
                 {"masterName", nullptr}};
  if (membership->master_resource_id) {
    auto query = lease->prepare("SELECT id, name FROM resources WHERE id = ?1 AND station_id = ?2");
    query.bind(1, *membership->master_resource_id).bind(2, membership->station_id);
    if (query.step()) {
      record["masterId"] = query.text(0);
      record["masterName"] = query.text(1);
    }
    query.run();
  }
  return http::json_reply(200, record);
}

}  // namespace

void register_account_routes(http::Router& router, ApiContext& ctx) {
  router.get("/me", [&ctx](http::Request& req) { return me(ctx, req); });
  router.get("/crm/access", [&ctx](http::Request& req) { return crm_access(ctx, req); });
  router.get("/partner/native-crm/staff/me", [&ctx](http::Request& req) { return staff_me(ctx, req); });
}

}  // namespace crmapi::api
