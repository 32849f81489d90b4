#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace crmapi::testing {

// The environment variable that names a PostgreSQL server (a postgresql:// connection string to a
// database the tests may connect to and create databases from). Unset, tests use SQLite files.
inline constexpr const char* kPostgresqlServerVariable = "KCRM_TEST_POSTGRESQL";

// A new, empty database for one test world: `dir`/`name`.sqlite, or, with a PostgreSQL server named,
// a new database of a random name there.
std::string fresh_database(const std::filesystem::path& dir, std::string_view name);

// `conninfo` (a postgresql:// URL) with its database replaced by `database`.
std::string with_database(std::string_view conninfo, std::string_view database);

}  // namespace crmapi::testing
