#pragma once

#include <cstdint>
#include <string>

#include "store/db.h"

namespace crmapi::seed {

// The support desk's demo: the greeting, and conversations of the demo's unattached client and of
// guests over the last hours before `now_ms`, most with unread messages, one closed.
void seed_support_demo(store::Connection& db, const std::string& client_phone, std::int64_t now_ms);

}  // namespace crmapi::seed
