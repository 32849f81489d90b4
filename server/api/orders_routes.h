#pragma once

#include "api/context.h"
#include "http/router.h"

namespace crmapi::api {

// The work order area's route groups; register_order_routes (areas.h) calls each.
void register_order_line_routes(http::Router& router, ApiContext& ctx);
void register_order_payment_routes(http::Router& router, ApiContext& ctx);
void register_order_photo_routes(http::Router& router, ApiContext& ctx);
void register_order_act_routes(http::Router& router, ApiContext& ctx);

}  // namespace crmapi::api
