#pragma once

#include <cstdint>
#include <string>

#include "store/db.h"

namespace crmapi::seed {

// Side register records of every kind and status: reference articles, labour norms, a fiscal draft of a
// real payment, communications, diagnostic findings, warranty claims through all their statuses,
// loyalty points accrued and redeemed, document drafts, a marking code and a cell assignment. Runs after
// orders, payments, customers and stock exist.
void seed_demo_registers(store::Connection& db, const std::string& station_id, std::int64_t now_ms);

// `count` more register records spread over the kinds without references (reference articles, norms,
// communications, document drafts), for a busy station's journal.
void seed_register_volume(store::Connection& db, const std::string& station_id, int count, std::int64_t now_ms);

}  // namespace crmapi::seed
