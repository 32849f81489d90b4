#pragma once

#include <string>
#include <string_view>

#include "api/context.h"
#include "http/router.h"
#include "store/db.h"

namespace crmapi::api {

// The key a station's 1C agent signs its exchange calls with: "<station id>.<random>". Only its
// SHA-256 is kept on the station's 1C connection; the key itself is shown once. Issuing a new key
// retires the previous one. Runs inside the caller's transaction.
std::string issue_onec_key(store::Connection& db, const std::string& station_id);

// Whether a presented key is the one whose hash is kept, compared in constant time.
bool onec_key_matches(std::string_view kept_hash, std::string_view presented_key);

// POST /onec/exchange, no sign-in: the agent presents its key as a bearer token, reports its free
// intervals and last error, and takes the queued hand-overs, which count as received by 1C.
void register_onec_exchange_routes(http::Router& router, ApiContext& ctx);

}  // namespace crmapi::api
