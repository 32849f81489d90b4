/*
 * Chooses the storage engine from the location's scheme and opens the matching backend. Any
 * location that does not start with a PostgreSQL scheme is opened as a SQLite path.
 */
#include "store/backend.h"

#include "store/pg_backend.h"
#include "store/sqlite_backend.h"

namespace crmapi::store {

Engine engine_of(std::string_view location) {
  if (location.starts_with("postgresql://") || location.starts_with("postgres://")) return Engine::Postgresql;
  return Engine::Sqlite;
}

std::unique_ptr<ConnectionBackend> open_backend(const std::string& location) {
  if (engine_of(location) == Engine::Postgresql) return open_postgresql(location);
  return open_sqlite(location);
}

}  // namespace crmapi::store
