#pragma once

#include "api/context.h"
#include "http/router.h"

namespace crmapi::api {

// The staff workspace, the owner's staff management and the vehicle service plan.
void register_staff_task_routes(http::Router& router, ApiContext& ctx);
void register_staff_manage_routes(http::Router& router, ApiContext& ctx);
void register_vehicle_plan_routes(http::Router& router, ApiContext& ctx);

}  // namespace crmapi::api
