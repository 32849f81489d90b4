// Recording a confirmed expense, once per operation token.
#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "api/money_scope.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"
#include "store/operation_tokens.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Noon of the chosen day, or now when the day is today: the moment the journal shows.
std::int64_t moment_of(std::int64_t day_start, std::int64_t now) {
  // When the chosen day is the current Moscow day, the exact current moment is recorded. Any other
  // day gets its start plus 12 hours (43,200,000 ms), so past and future days always land at the
  // same time of day.
  if (core::moscow_day_start(now) == day_start) return now;
  return day_start + 12LL * 3600 * 1000;
}

http::Response record_expense(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // The role check runs before the body is read, so a refused role gets 403 even when the body is
  // also invalid.
  if (auto refused = money::refuse_money_role(scope)) return *refused;
  http::FieldReader fields(body);
  auto token = fields.text("token", http::Presence::Required, 100, 1);
  auto category = fields.code("category", http::Presence::Required,
                              {"RENT", "UTILITIES", "EQUIPMENT", "ADVERTISING", "TAXES", "SUPPLIES", "OTHER"});
  auto amount = fields.integer("amountRub", http::Presence::Required, 1, money::kMaxAmountRub);
  auto date = fields.text("date", http::Presence::Required, 10, 10);
  auto note = fields.text("note", http::Presence::Optional, 500);
  auto branch = fields.text("branchId", http::Presence::Optional, 100);
  // Any failed field stops the request here with the reader's own error response, before the
  // database is touched.
  if (!fields.ok()) return *fields.error();
  if (!store::is_valid_operation_token(*token)) return http::error_reply(400, "VALIDATION_ERROR", "token");
  auto day = core::parse_moscow_day(*date);
  if (!day) return http::error_reply(400, "INVALID_DATE");
  // An empty note or branch is treated exactly like an omitted one, so an empty branch id never
  // reaches the branch lookup.
  if (note && note->empty()) note.reset();
  if (branch && branch->empty()) branch.reset();
  // The branch must belong to the caller's station. An id from another station gets the same 400
  // UNKNOWN_BRANCH as an unknown id.
  if (branch) {
    auto query = db.prepare("SELECT 1 FROM branches WHERE id = ?1 AND station_id = ?2");
    query.bind(1, *branch).bind(2, scope.station_id);
    if (!query.has_row()) return http::error_reply(400, "UNKNOWN_BRANCH");
  }

  // The token is passed to run_once on its own, so it is removed from the copy of the body that
  // goes with it under the operation name.
  json data = body;
  data.erase("token");
  // The insert lives inside the callback, so run_once decides whether it runs. The reply relays
  // whatever status and body run_once returns, not only the 201 built here.
  store::OperationOutcome outcome = store::run_once(
      db, scope.station_id, *token, "finance.expense", data, "TOKEN_REUSED", [&](store::Connection& db) {
        std::string id = core::new_uuid();
        // The timestamp is taken inside the callback, so for an entry dated today created_at and
        // spent_at are the same instant.
        std::int64_t now = core::now_ms();
        db.prepare(
              "INSERT INTO expenses (id, station_id, branch_id, category, amount_rub, spent_at, note, created_by, "
              "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
            .bind(1, id)
            .bind(2, scope.station_id)
            .bind(3, branch)
            .bind(4, *category)
            .bind(5, *amount)
            .bind(6, moment_of(*day, now))
            .bind(7, note)
            .bind(8, scope.user.id)
            .bind(9, now)
            .run();
        return store::OperationOutcome{201, {{"id", id}, {"repeated", false}}};
      });
  return http::json_reply(outcome.status, outcome.body);
}

}  // namespace

// The route needs the finance capability and a JSON object body. record_expense additionally
// refuses the two money-excluded roles.
void register_expense_routes(http::Router& router, ApiContext& ctx) {
  router.post("/partner/native-crm/finance/expenses", station_route(ctx, http::Capability::Finance, Body::JsonObject, record_expense));
}

}  // namespace crmapi::api
