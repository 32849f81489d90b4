/*
 * Lists the numbered schema steps and applies the ones not yet recorded. apply_migrations holds a
 * PostgreSQL session advisory lock for the whole run, installs the PostgreSQL functions and makes
 * sure schema_migrations exists. Then, for each listed step, it opens an Immediate transaction,
 * skips the step if its id is recorded, and otherwise runs its SQL and records the id in that same
 * transaction. A step and its record therefore commit or roll back together, and a failed step is
 * tried again the next time the database is opened.
 */
#include "store/migrations.h"

#include "core/time.h"
#include "store/backend.h"
#include "store/db.h"
#include "store/pg_dialect.h"
#include "store/pg_functions.h"
#include "store/schema/schema.h"

namespace crmapi::store {

const std::vector<Migration>& all_migrations() {
  // Steps are applied in the order listed here. Each one is checked by its own id in
  // schema_migrations, so the ids need not be contiguous.
  static const std::vector<Migration> steps = {
      {1, "accounts", schema::kAccounts},
      {2, "service", schema::kService},
      {3, "leads", schema::kLeads},
      {4, "stock", schema::kStock},
      {5, "operation_tokens", schema::kOperationTokens},
      {6, "calendar", schema::kCalendar, schema::kCalendarPostgresql},
      {7, "notifications", schema::kNotifications},
      {8, "orders", schema::kOrders},
      {9, "vehicle_profiles", schema::kVehicleProfiles},
      {10, "vehicle_links", schema::kVehicleLinks},
      {11, "money", schema::kMoney},
      {12, "stock_operations", schema::kStockOperations},
      {13, "supplier_api", schema::kSupplierApi},
      {14, "staff", schema::kStaff},
      {15, "vehicle_plan", schema::kVehiclePlan},
      {16, "intake_acts", schema::kIntakeActs},
      {17, "payroll_branches", schema::kPayrollBranches},
      {18, "procurement_ledger", schema::kProcurementLedger},
      {19, "catalogue", schema::kCatalogue},
      {21, "registers", schema::kRegisters},
      {20, "partner", schema::kPartner},
      {22, "admin", schema::kAdmin},
      {23, "support", schema::kSupport},
      {24, "onec_keys", schema::kOnecKeys},
      {26, "stock_read_indexes", schema::kStockReadIndexes},
      {27, "order_line_amounts", schema::kOrderLineAmounts},
      {28, "shared_limits", schema::kSharedLimits},
      {33, "phone_lookup_indexes", schema::kPhoneLookupIndexes},
      {35, "register_station_indexes", schema::kRegisterStationIndexes},
  };
  return steps;
}

namespace {

// Holds PostgreSQL's session lock that makes one process at a time apply the steps.
class MigrationLock {
 public:
  explicit MigrationLock(Connection& connection) : connection_(connection) {
    // On SQLite nothing is locked here; the Immediate transaction around each step keeps two
    // processes from both applying the same step.
    if (connection_.engine() == Engine::Postgresql) connection_.backend().exec_native(lock_sql("lock"));
  }
  MigrationLock(const MigrationLock&) = delete;
  MigrationLock& operator=(const MigrationLock&) = delete;
  // A destructor must not throw, so a failed unlock is swallowed.
  ~MigrationLock() {
    if (connection_.engine() != Engine::Postgresql) return;
    try {
      connection_.backend().exec_native(lock_sql("unlock"));
    } catch (const DbError&) {
      // the lock ends with the session anyway
    }
  }

 private:
  static std::string lock_sql(std::string_view verb) {
    return "SELECT pg_advisory_" + std::string(verb) + "(7029483712)";
  }
  Connection& connection_;
};

}  // namespace

void apply_migrations(Connection& connection) {
  MigrationLock lock(connection);
  // This runs untranslated, on every open, under the migration lock and before any step.
  if (connection.engine() == Engine::Postgresql) connection.backend().exec_native(pg::functions_sql());
  // This goes through exec, so on PostgreSQL the SQLite text is translated like any schema step.
  connection.exec(
      "CREATE TABLE IF NOT EXISTS schema_migrations ("
      " id INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at INTEGER NOT NULL)");
  for (const Migration& step : all_migrations()) {
    Transaction tx(connection, TxMode::Immediate);
    auto done = connection.prepare("SELECT 1 FROM schema_migrations WHERE id = ?1");
    done.bind(1, step.id);
    // has_row drains the query; continuing lets tx roll back its empty transaction.
    bool applied = done.has_row();
    if (applied) continue;
    if (connection.engine() == Engine::Postgresql) {
      // A step without PostgreSQL text must translate fully, with any trigger refused; a step that
      // has it gets its triggers left out of the translation.
      connection.backend().exec_native(pg::translate_schema(step.sql, step.postgresql.empty()
                                                                            ? pg::Triggers::Refuse
                                                                            : pg::Triggers::LeaveOut));
      // For a step with no PostgreSQL text this runs an empty string, which libpq reports as an
      // empty query and check_status lets pass.
      connection.backend().exec_native(step.postgresql);
    } else {
      connection.exec(step.sql);
    }
    // The record is written in the same transaction as the step, so a failure before commit leaves
    // neither behind.
    connection.prepare("INSERT INTO schema_migrations (id, name, applied_at) VALUES (?1, ?2, ?3)")
        .bind(1, step.id)
        .bind(2, step.name)
        .bind(3, core::now_ms())
        .run();
    tx.commit();
  }
}

}  // namespace crmapi::store
