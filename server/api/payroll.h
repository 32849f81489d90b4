#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "api/context.h"
#include "base/result.h"
#include "http/router.h"
#include "store/db.h"

namespace crmapi::api::payroll {

// Fixes the member's statement for the Moscow month "YYYY-MM" from his master's closed orders with the
// saved tariff copied in, inside the caller's write transaction. The statement's summary, or the
// refusal code: INVALID_PERIOD, PERIOD_IN_FUTURE, STAFF_NOT_FOUND, STAFF_INACTIVE, MASTER_NOT_BOUND,
// STATEMENT_ALREADY_FIXED, PAYROLL_RULE_REQUIRED.
kcrm::Result<nlohmann::json, std::string> fix_statement(store::Connection& db, const std::string& station,
                                                        const std::string& staff_id, const std::string& period,
                                                        const std::string& user_id, std::int64_t now);

}  // namespace crmapi::api::payroll

namespace crmapi::api {

// Tariffs, adjustments, statements and payouts of the masters' pay.
void register_payroll_routes(http::Router& router, ApiContext& ctx);

}  // namespace crmapi::api
