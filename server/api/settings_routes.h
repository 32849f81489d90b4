#pragma once

#include "api/context.h"
#include "http/router.h"

namespace crmapi::api {

// The station settings areas: the side registers and the administration of supplier connections.
void register_register_routes(http::Router& router, ApiContext& ctx);
void register_supplier_admin_routes(http::Router& router, ApiContext& ctx);

}  // namespace crmapi::api
