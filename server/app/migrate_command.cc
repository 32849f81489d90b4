// crm-api migrate-sqlite-to-postgresql: moves a station's SQLite database onto a new PostgreSQL one.
#include <filesystem>
#include <iostream>

#include "app/cli.h"
#include "store/backend.h"
#include "store/db.h"
#include "store/sqlite_to_postgresql.h"

namespace crmapi::app {

int run_migrate_sqlite_to_postgresql(const Flags& flags) {
  auto from = flags.get("from");
  auto to = flags.get("to");
  if (!from || !to) {
    std::cerr << "crm-api: migrate-sqlite-to-postgresql needs --from FILE.sqlite and --to postgresql://...\n";
    return 2;
  }
  if (store::engine_of(*from) != store::Engine::Sqlite || !std::filesystem::is_regular_file(*from)) {
    std::cerr << "crm-api: --from must name an existing SQLite file\n";
    return 2;
  }
  if (store::engine_of(*to) != store::Engine::Postgresql) {
    std::cerr << "crm-api: --to must be a postgresql:// connection string\n";
    return 2;
  }
  try {
    store::Database source(*from);
    store::Database target(*to);
    auto source_lease = source.lease();
    auto target_lease = target.lease();
    auto moved = store::move_sqlite_to_postgresql(*source_lease, *target_lease);
    if (!moved) {
      std::cerr << "crm-api: " << moved.error() << "\n";
      return 1;
    }
    for (const store::MovedTable& table : moved->tables) {
      if (table.rows > 0) std::cout << table.name << ": " << table.rows << " rows\n";
    }
    std::cout << "moved " << moved->rows << " rows in " << moved->tables.size() << " tables; row counts and "
              << moved->money_columns_checked << " money sums agree on both sides\n";
    return 0;
  } catch (const store::DbError& error) {
    // Connection failures name the server by store::redacted_location only.
    std::cerr << "crm-api: nothing was moved: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace crmapi::app
