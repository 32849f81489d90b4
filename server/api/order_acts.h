#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "api/context.h"
#include "http/router.h"
#include "store/db.h"

namespace crmapi::api::acts {

// SHA-256 (lower-case hex) of the snapshot written as compact JSON with its keys sorted: the same
// text whoever recomputes it from the snapshot an answer shows.
std::string snapshot_digest(const nlohmann::json& snapshot);

// An order's act revisions, newest first: id, revision, status, createdAt, decidedAt, clientComment,
// digest and the snapshot.
nlohmann::json order_acts(store::Connection& db, const std::string& station_id, const std::string& order_id);

// The acts that wait for the client's decision on the vehicle turn WITHDRAWN; returns how many.
std::int64_t withdraw_pending(store::Connection& db, const std::string& vehicle_id, std::int64_t now);

}  // namespace crmapi::api::acts

namespace crmapi::api {

// The client's own side of intake acts and vehicle links (signed-in CLIENT accounts).
void register_client_act_routes(http::Router& router, ApiContext& ctx);

}  // namespace crmapi::api
