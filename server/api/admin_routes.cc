/*
 * Gathers every /admin route by calling each area's registration in turn with the same router and
 * shared context, so a new area needs one more call here.
 */
#include "api/admin_routes.h"

namespace crmapi::api {

void register_admin_routes(http::Router& router, ApiContext& ctx) {
  register_admin_station_routes(router, ctx);
  register_admin_contract_routes(router, ctx);
  register_admin_billing_routes(router, ctx);
  register_admin_password_routes(router, ctx);
  register_admin_map_key_routes(router, ctx);
  register_admin_site_page_routes(router, ctx);
  register_admin_popular_service_routes(router, ctx);
  register_admin_blog_routes(router, ctx);
}

}  // namespace crmapi::api
