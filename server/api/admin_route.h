#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include "api/context.h"
#include "http/admin_check.h"

namespace crmapi::api {

// What an administration route's handler works with, valid for the length of the call:
// `auto& [ctx, req, db, admin, body] = call;`
struct AdminCall {
  ApiContext& ctx;
  http::Request& req;
  store::Connection& db;  // leased for the whole call
  const http::SessionUser& admin;
  const nlohmann::json& body;  // the JSON object for Body::JsonObject routes, else null
};

using AdminHandler = std::function<http::Response(const AdminCall&)>;

// The opening every /admin route shares, as station_route does for station routes: a connection from
// the pool, the administrator check (401 NOT_AUTHENTICATED, 403 ADMIN_ONLY) and, for Body::JsonObject,
// the body parsed as a JSON object (415/400 INVALID_JSON); then the handler.
http::Handler admin_route(ApiContext& ctx, Body body, AdminHandler handler);

}  // namespace crmapi::api
