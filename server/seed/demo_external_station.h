#pragma once

#include <cstdint>

#include "base/result.h"
#include "seed/demo_station.h"
#include "store/db.h"

namespace crmapi::seed {

// A second demo station that keeps its bookings in an external CRM: an approved marketplace partner
// with the built-in booking off, so that it may connect STOCRM or a 1C agent. Gives its owner.
kcrm::Result<Credential> seed_external_crm_station(store::Connection& db, std::int64_t now_ms);

}  // namespace crmapi::seed
