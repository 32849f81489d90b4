#pragma once

#include "api/admin_route.h"
#include "api/context.h"
#include "http/router.h"

namespace crmapi::api {

// The marketplace administration, one registration per area; every route opens through admin_route.
void register_admin_station_routes(http::Router& router, ApiContext& ctx);
void register_admin_contract_routes(http::Router& router, ApiContext& ctx);
void register_admin_billing_routes(http::Router& router, ApiContext& ctx);
void register_admin_password_routes(http::Router& router, ApiContext& ctx);
void register_admin_map_key_routes(http::Router& router, ApiContext& ctx);
void register_admin_site_page_routes(http::Router& router, ApiContext& ctx);
void register_admin_popular_service_routes(http::Router& router, ApiContext& ctx);
void register_admin_blog_routes(http::Router& router, ApiContext& ctx);

// Every /admin route of the areas above.
void register_admin_routes(http::Router& router, ApiContext& ctx);

}  // namespace crmapi::api
