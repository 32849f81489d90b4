#pragma once

#include "api/context.h"
#include "http/router.h"

namespace crmapi::api {

// The station's branches: list with counts, creating, switching, moving resources and empty stock cards.
void register_branch_routes(http::Router& router, ApiContext& ctx);

}  // namespace crmapi::api
