#include "store/schema/schema.h"

namespace crmapi::store::schema {

// The station's side registers (reference records, norms, drafts, journals, loyalty points, marking
// codes, cell assignments) as one table of typed records, and the time of a supplier connection's
// last saved prices.
const std::string_view kRegisters = R"sql(
CREATE TABLE module_records (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('VIN_REFERENCE', 'LABOR_NORM', 'FISCAL_PREP', 'COMMUNICATION', 'DIAGNOSTIC',
                                     'WARRANTY', 'LOYALTY', 'DOCUMENT', 'MARKING', 'LOCATION')),
  title TEXT NOT NULL,
  status TEXT NOT NULL,
  payload TEXT NOT NULL,
  order_id TEXT REFERENCES work_orders(id) ON DELETE SET NULL,
  customer_id TEXT REFERENCES customers(id) ON DELETE SET NULL,
  item_id TEXT REFERENCES stock_items(id) ON DELETE SET NULL,
  points INTEGER NOT NULL DEFAULT 0,
  mark_code TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX module_records_station ON module_records(station_id, created_at);
CREATE INDEX module_records_loyalty ON module_records(station_id, customer_id) WHERE kind = 'LOYALTY';
CREATE UNIQUE INDEX module_records_mark ON module_records(station_id, mark_code) WHERE mark_code IS NOT NULL;

ALTER TABLE supplier_connections ADD COLUMN last_price_at INTEGER;
)sql";

}  // namespace crmapi::store::schema
