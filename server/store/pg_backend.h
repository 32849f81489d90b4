#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "store/backend.h"

namespace crmapi::store {

// One PostgreSQL connection through libpq. Statements are translated from the SQLite dialect once per
// SQL text and kept prepared; parameters go as text of unspecified type, results come back as text.
// An Immediate transaction takes one database-wide advisory lock, so Immediate transactions of every
// process on the database run one after another, as SQLite's BEGIN IMMEDIATE does; a Deferred one
// reads one snapshot (REPEATABLE READ).
std::unique_ptr<ConnectionBackend> open_postgresql(const std::string& conninfo);

// The connection string without what it must not show (user name, password, options): scheme, host
// and database only. Logs and error texts use this form.
std::string redacted_location(std::string_view conninfo);

}  // namespace crmapi::store
