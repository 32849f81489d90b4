#pragma once

#include <cstdint>
#include <string>

#include "api/supplier_secrets.h"
#include "store/db.h"

namespace crmapi::seed {

// Calls of every outcome and direction that the demo station's exchange reported over the last ten
// days, placed on leads as the webhook places them (a missed call is called back).
void seed_telephony_calls(store::Connection& db, const std::string& station_id, std::int64_t now_ms);

// `count` more calls spread over the past year, a third of them missed, on leads of a few hundred
// phones, as a busy station's journal.
void seed_telephony_volume(store::Connection& db, const std::string& station_id, std::int64_t now_ms, int count);

struct DemoWebhook {
  std::string connection_id;
  std::string secret;
};

// Issues the demo station's webhook secret, sealed with the server's key; the plain secret goes only to
// the private credentials file.
DemoWebhook issue_demo_webhook(store::Connection& db, const std::string& station_id,
                               const api::suppliers::SecretKey& key, std::int64_t now_ms);

}  // namespace crmapi::seed
