#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "http/message.h"
#include "store/db.h"

namespace crmapi::api::orders {

// Money of one work order in whole roubles, as the server computes it for every reader.
struct Totals {
  std::int64_t works_rub = 0;
  std::int64_t parts_rub = 0;
  std::int64_t total_rub = 0;
  std::int64_t paid_rub = 0;
  std::int64_t due_rub = 0;
  std::int64_t overpaid_rub = 0;
  std::int64_t gross_profit_rub = 0;
};

// Sums of an order's lines and journal, before the discount is applied.
struct Sums {
  std::int64_t works_rub = 0;
  std::int64_t parts_rub = 0;
  std::int64_t parts_cost_rub = 0;
  std::int64_t discount_rub = 0;
  std::int64_t paid_rub = 0;  // received net of refunds
};

// The total never falls below zero however large the discount; what was received beyond the total
// is overpaid, never a negative debt.
Totals make_totals(const Sums& sums);
nlohmann::json totals_json(const Totals& totals);

// CLOSED and CANCELLED are final and lock the order.
bool is_final_status(std::string_view status);
// The moves a work order may make: forward through OPEN, IN_PROGRESS, READY to CLOSED (READY may be
// reached straight from OPEN), and CANCELLED from any active state. Nothing leads back.
bool transition_allowed(std::string_view from, std::string_view to);

// What the write routes need to know about an order before they change it.
struct OrderHead {
  std::string id;
  std::int64_t number = 0;
  std::string status;
  std::int64_t discount_rub = 0;
  std::int64_t cached_paid_rub = 0;
  std::optional<std::string> request_id;
  std::optional<std::string> request_status;
  std::optional<std::string> customer_id;
};

std::optional<OrderHead> find_order(store::Connection& db, const std::string& station_id, const std::string& order_id);
Sums order_sums(store::Connection& db, const std::string& station_id, const OrderHead& order);
// The money received net of refunds, from the journal itself, of an order already found for its
// station (an order's entries are all of its station).
std::int64_t journal_paid_rub(store::Connection& db, const std::string& order_id);

// The full work order as the card reads it, or nothing outside the station.
std::optional<nlohmann::json> load_order(store::Connection& db, const std::string& station_id,
                                         const std::string& order_id);

// The register of the station's work orders as JSON text, newest first: per order `id`, `number`,
// `status`, `createdAt`, `appointmentId`, the embedded `appointment` (the fields the lists read),
// `branchId`, `lines` (their `kind` only) and `totals` (`totalRub`, `dueRub`).
std::string register_json(store::Connection& db, const std::string& station_id);

// The order a write may change: 404 ORDER_NOT_FOUND outside the station, 409 ORDER_LOCKED when final.
kcrm::Result<OrderHead, http::Response> editable_order(store::Connection& db, const std::string& station_id,
                                                       const std::string& order_id);

// Refusals shared by the order routes.
http::Response not_found();
http::Response locked(const OrderHead& order);

// Appends one status change to the order's history.
void record_status(store::Connection& db, const std::string& station_id, const std::string& order_id,
                   const std::optional<std::string>& from, const std::string& to, const std::string& user_id,
                   std::int64_t at);

}  // namespace crmapi::api::orders
