#include "store/migrations.h"

#include "core/time.h"
#include "store/db.h"
#include "store/schema/schema.h"

namespace crmapi::store {

const std::vector<Migration>& all_migrations() {
  static const std::vector<Migration> steps = {
      {1, "accounts", schema::kAccounts},
      {2, "service", schema::kService},
      {3, "leads", schema::kLeads},
      {4, "stock", schema::kStock},
      {5, "operation_tokens", schema::kOperationTokens},
      {6, "calendar", schema::kCalendar},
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
  };
  return steps;
}

void apply_migrations(Connection& connection) {
  connection.exec(
      "CREATE TABLE IF NOT EXISTS schema_migrations ("
      " id INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at INTEGER NOT NULL)");
  for (const Migration& step : all_migrations()) {
    Transaction tx(connection, TxMode::Immediate);
    auto done = connection.prepare("SELECT 1 FROM schema_migrations WHERE id = ?1");
    done.bind(1, step.id);
    bool applied = done.has_row();
    if (applied) continue;
    connection.exec(step.sql);
    connection.prepare("INSERT INTO schema_migrations (id, name, applied_at) VALUES (?1, ?2, ?3)")
        .bind(1, step.id)
        .bind(2, step.name)
        .bind(3, core::now_ms())
        .run();
    tx.commit();
  }
}

}  // namespace crmapi::store
