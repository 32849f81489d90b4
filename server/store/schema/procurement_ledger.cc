#include "store/schema/schema.h"

namespace crmapi::store::schema {

// What left each batch and at what cost, stock counts, and the return documents owed by suppliers with
// the money received for them.
const std::string_view kProcurementLedger = R"sql(
ALTER TABLE stock_batches ADD COLUMN consumed_qty REAL NOT NULL DEFAULT 0 CHECK (consumed_qty >= 0);
CREATE INDEX stock_batches_item_age ON stock_batches(item_id, created_at);

CREATE TABLE stock_allocations (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  item_id TEXT NOT NULL REFERENCES stock_items(id) ON DELETE CASCADE,
  movement_id TEXT NOT NULL REFERENCES stock_movements(id),
  batch_id TEXT REFERENCES stock_batches(id),
  kind TEXT NOT NULL,
  order_id TEXT,
  quantity REAL NOT NULL CHECK (quantity > 0),
  unit_cost_rub INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX stock_allocations_station ON stock_allocations(station_id, created_at);
CREATE INDEX stock_allocations_batch ON stock_allocations(batch_id);

CREATE TABLE stock_counts (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  item_id TEXT NOT NULL REFERENCES stock_items(id) ON DELETE CASCADE,
  movement_id TEXT REFERENCES stock_movements(id),
  previous_qty REAL NOT NULL,
  counted_qty REAL NOT NULL CHECK (counted_qty >= 0),
  delta REAL NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  user_id TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX stock_counts_station ON stock_counts(station_id, created_at);

CREATE TABLE return_documents (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  number TEXT NOT NULL,
  batch_id TEXT NOT NULL REFERENCES stock_batches(id),
  supplier_id TEXT REFERENCES suppliers(id),
  quantity REAL NOT NULL CHECK (quantity > 0),
  unit_cost_rub INTEGER NOT NULL CHECK (unit_cost_rub >= 0),
  total_rub INTEGER NOT NULL CHECK (total_rub >= 0),
  credited_rub INTEGER NOT NULL DEFAULT 0 CHECK (credited_rub >= 0 AND credited_rub <= total_rub),
  status TEXT NOT NULL CHECK (status IN ('AWAITING_REFUND', 'PARTIAL', 'SETTLED')),
  note TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  UNIQUE (station_id, number)
);
CREATE INDEX return_documents_station ON return_documents(station_id, created_at);

CREATE TABLE return_refunds (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  document_id TEXT NOT NULL REFERENCES return_documents(id) ON DELETE CASCADE,
  amount_rub INTEGER NOT NULL CHECK (amount_rub > 0),
  method TEXT NOT NULL CHECK (method IN ('BANK', 'CASH', 'OTHER')),
  reference TEXT,
  source TEXT NOT NULL CHECK (source IN ('MANUAL', 'BANK_CSV')),
  account_key TEXT,
  transaction_id TEXT,
  transaction_date TEXT,
  counterparty TEXT,
  memo TEXT,
  user_id TEXT,
  received_at INTEGER NOT NULL
);
CREATE INDEX return_refunds_document ON return_refunds(document_id, received_at);
CREATE UNIQUE INDEX return_refunds_bank_row ON return_refunds(station_id, account_key, transaction_id)
  WHERE source = 'BANK_CSV';
)sql";

}  // namespace crmapi::store::schema
