#pragma once

#include <memory>
#include <string>

#include "store/backend.h"

namespace crmapi::store {

enum class SqliteAccess { ReadWrite, ReadOnly };

// One SQLite connection (foreign keys, busy timeout, crm_fold and crm_digits registered). ReadWrite
// creates a missing file and puts it in WAL mode; ReadOnly never writes the file.
std::unique_ptr<ConnectionBackend> open_sqlite(const std::string& path, SqliteAccess access = SqliteAccess::ReadWrite);

}  // namespace crmapi::store
