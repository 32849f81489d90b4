#pragma once

#include "api/context.h"
#include "http/router.h"

namespace crmapi::api {

// The support desk of marketplace administrators under /admin/support.
void register_support_routes(http::Router& router, ApiContext& ctx);

}  // namespace crmapi::api
