#pragma once

#include <memory>
#include <string>

#include "store/backend.h"

namespace crmapi::store {

// One SQLite connection (WAL, foreign keys, busy timeout, crm_fold and crm_digits registered).
std::unique_ptr<ConnectionBackend> open_sqlite(const std::string& path);

}  // namespace crmapi::store
