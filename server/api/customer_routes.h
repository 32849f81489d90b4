#pragma once

#include "api/context.h"
#include "http/router.h"

namespace crmapi::api {

// Parts of the customers area that register_customer_routes adds.
void register_customer_link_routes(http::Router& router, ApiContext& ctx);
void register_vehicle_routes(http::Router& router, ApiContext& ctx);
void register_customer_avatar_routes(http::Router& router, ApiContext& ctx);

}  // namespace crmapi::api
