// crm-api migrate-sqlite-to-postgresql: moves a station's SQLite database onto a new PostgreSQL one.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <iostream>

#include "app/cli.h"
#include "store/backend.h"
#include "store/db.h"
#include "store/sqlite_source.h"
#include "store/sqlite_to_postgresql.h"

namespace crmapi::app {

namespace {

// A sum of money as plain decimal digits: whole amounts without a fraction, others to the kopeck.
std::string amount_text(double sum) {
  if (std::trunc(sum) == sum && std::fabs(sum) < 9e15) return std::to_string(static_cast<std::int64_t>(sum));
  std::ostringstream out;
  out << std::fixed << std::setprecision(2) << sum;
  return out.str();
}

}  // namespace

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
    // The source file is only read: an older schema is brought up to date on a copy.
    auto source = store::SqliteSource::open(*from);
    if (!source) {
      std::cerr << "crm-api: nothing was moved: " << source.error() << "\n";
      return 1;
    }
    if ((*source)->migrated_copy()) std::cout << "the source's schema is older: moving from an updated copy\n";
    store::Database target(*to);
    auto target_lease = target.lease();
    auto moved = store::move_sqlite_to_postgresql((*source)->connection(), *target_lease);
    if (!moved) {
      std::cerr << "crm-api: " << moved.error() << "\n";
      return 1;
    }
    for (const store::MovedTable& table : moved->tables) {
      if (table.rows > 0) std::cout << "rows " << table.name << " " << table.rows << "\n";
    }
    for (const store::MoneySum& money : moved->money) {
      if (money.sum != 0) std::cout << "sum " << money.table << "." << money.column << " " << amount_text(money.sum) << "\n";
    }
    std::cout << "moved " << moved->rows << " rows in " << moved->tables.size() << " tables; row counts and "
              << moved->money.size() << " money sums agree on both sides\n";
    return 0;
  } catch (const store::DbError& error) {
    // Connection failures name the server by store::redacted_location only.
    std::cerr << "crm-api: nothing was moved: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace crmapi::app
