#include "store/schema/schema.h"

namespace crmapi::store::schema {

// Branches gain their state and contacts; masters' piece-rate tariffs, monthly adjustments (period
// "YYYY-MM", Moscow months), fixed statements with the tariff copied in and each counted order's pay,
// and payouts recorded against a statement.
const std::string_view kPayrollBranches = R"sql(
ALTER TABLE branches ADD COLUMN active INTEGER NOT NULL DEFAULT 1;
ALTER TABLE branches ADD COLUMN city TEXT NOT NULL DEFAULT '';
ALTER TABLE branches ADD COLUMN phone TEXT NOT NULL DEFAULT '';

CREATE TABLE payroll_rules (
  staff_id TEXT PRIMARY KEY REFERENCES staff_members(id) ON DELETE CASCADE,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  percent_bps INTEGER NOT NULL CHECK (percent_bps BETWEEN 0 AND 10000),
  per_order_rub INTEGER NOT NULL CHECK (per_order_rub BETWEEN 0 AND 100000),
  updated_at INTEGER NOT NULL
);

CREATE TABLE payroll_adjustments (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  staff_id TEXT NOT NULL REFERENCES staff_members(id) ON DELETE CASCADE,
  period TEXT NOT NULL,
  amount_rub INTEGER NOT NULL CHECK (amount_rub <> 0),
  reason TEXT NOT NULL DEFAULT '',
  created_by TEXT REFERENCES users(id),
  created_at INTEGER NOT NULL
);
CREATE INDEX payroll_adjustments_period ON payroll_adjustments(station_id, period);

CREATE TABLE payroll_statements (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  staff_id TEXT NOT NULL REFERENCES staff_members(id) ON DELETE CASCADE,
  master_id TEXT NOT NULL REFERENCES resources(id),
  period TEXT NOT NULL,
  percent_bps INTEGER NOT NULL,
  per_order_rub INTEGER NOT NULL,
  works_base_rub INTEGER NOT NULL,
  work_rub INTEGER NOT NULL,
  order_count INTEGER NOT NULL,
  adjustment_rub INTEGER NOT NULL,
  accrued_rub INTEGER NOT NULL,
  created_by TEXT REFERENCES users(id),
  created_at INTEGER NOT NULL,
  UNIQUE (staff_id, period)
);
CREATE INDEX payroll_statements_period ON payroll_statements(station_id, period);

CREATE TABLE payroll_statement_orders (
  statement_id TEXT NOT NULL REFERENCES payroll_statements(id) ON DELETE CASCADE,
  order_id TEXT NOT NULL REFERENCES work_orders(id) ON DELETE CASCADE,
  works_rub INTEGER NOT NULL,
  pay_rub INTEGER NOT NULL,
  PRIMARY KEY (statement_id, order_id)
);
CREATE UNIQUE INDEX payroll_statement_orders_once ON payroll_statement_orders(order_id);

CREATE TABLE payroll_payouts (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  statement_id TEXT NOT NULL REFERENCES payroll_statements(id) ON DELETE CASCADE,
  amount_rub INTEGER NOT NULL CHECK (amount_rub > 0),
  method TEXT NOT NULL CHECK (method IN ('BANK', 'CASH', 'OTHER')),
  created_by TEXT REFERENCES users(id),
  created_at INTEGER NOT NULL
);
CREATE INDEX payroll_payouts_statement ON payroll_payouts(statement_id);
)sql";

}  // namespace crmapi::store::schema
