#include "store/schema/schema.h"

namespace crmapi::store::schema {

// Stock movements (one per quantity change, written in the same transaction), reservations of items
// for work order lines, the supplier directory, purchase orders and the receipt batches they raise.
const std::string_view kStockOperations = R"sql(
ALTER TABLE stock_items ADD COLUMN image_media_type TEXT;
CREATE UNIQUE INDEX stock_items_barcode ON stock_items(station_id, barcode) WHERE barcode IS NOT NULL;
CREATE INDEX stock_items_station_title ON stock_items(station_id, title);

CREATE TABLE stock_movements (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  item_id TEXT NOT NULL REFERENCES stock_items(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('RECEIPT', 'PURCHASE_RECEIPT', 'RESERVE', 'RELEASE', 'CONSUMED', 'WRITE_OFF',
                                     'RELOCATE', 'STOCK_COUNT', 'PURCHASE_RETURN')),
  on_hand_delta REAL NOT NULL DEFAULT 0,
  reserved_delta REAL NOT NULL DEFAULT 0,
  note TEXT,
  order_id TEXT,
  user_id TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX stock_movements_station ON stock_movements(station_id, created_at);
CREATE INDEX stock_movements_item ON stock_movements(item_id, created_at);

CREATE TABLE stock_reservations (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  order_id TEXT NOT NULL REFERENCES work_orders(id) ON DELETE CASCADE,
  item_id TEXT NOT NULL REFERENCES stock_items(id),
  line_id TEXT,
  quantity REAL NOT NULL CHECK (quantity > 0),
  status TEXT NOT NULL CHECK (status IN ('RESERVED', 'CONSUMED', 'RELEASED')),
  created_at INTEGER NOT NULL,
  resolved_at INTEGER
);
CREATE INDEX stock_reservations_order ON stock_reservations(order_id);
CREATE INDEX stock_reservations_item ON stock_reservations(item_id, status);

CREATE TABLE suppliers (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE UNIQUE INDEX suppliers_station_name ON suppliers(station_id, name);

CREATE TABLE purchase_orders (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  supplier_id TEXT NOT NULL REFERENCES suppliers(id),
  number TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('ORDERED', 'PARTIAL', 'RECEIVED', 'CANCELLED')),
  source TEXT NOT NULL DEFAULT 'MANUAL' CHECK (source IN ('MANUAL', 'SUPPLIER_API')),
  work_order_id TEXT REFERENCES work_orders(id) ON DELETE SET NULL,
  note TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (station_id, number)
);
CREATE INDEX purchase_orders_station ON purchase_orders(station_id, status, created_at);

CREATE TABLE purchase_order_lines (
  id TEXT PRIMARY KEY,
  purchase_order_id TEXT NOT NULL REFERENCES purchase_orders(id) ON DELETE CASCADE,
  item_id TEXT NOT NULL REFERENCES stock_items(id),
  quantity REAL NOT NULL CHECK (quantity > 0),
  received_qty REAL NOT NULL DEFAULT 0 CHECK (received_qty >= 0),
  returned_qty REAL NOT NULL DEFAULT 0 CHECK (returned_qty >= 0),
  unit_cost_rub INTEGER NOT NULL CHECK (unit_cost_rub >= 0),
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX purchase_order_lines_order ON purchase_order_lines(purchase_order_id);
CREATE INDEX purchase_order_lines_item ON purchase_order_lines(item_id);

CREATE TABLE stock_batches (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  item_id TEXT NOT NULL REFERENCES stock_items(id) ON DELETE CASCADE,
  movement_id TEXT NOT NULL REFERENCES stock_movements(id),
  purchase_order_line_id TEXT REFERENCES purchase_order_lines(id),
  supplier_id TEXT REFERENCES suppliers(id),
  batch_code TEXT,
  received_qty REAL NOT NULL CHECK (received_qty > 0),
  returned_qty REAL NOT NULL DEFAULT 0 CHECK (returned_qty >= 0),
  unit_cost_rub INTEGER NOT NULL CHECK (unit_cost_rub >= 0),
  created_at INTEGER NOT NULL
);
CREATE INDEX stock_batches_station ON stock_batches(station_id, created_at);
CREATE INDEX stock_batches_item ON stock_batches(item_id);
)sql";

// Supplier API purchasing: one encrypted connection per directory supplier, offers kept for a while
// on the server, and the orders placed with the suppliers.
const std::string_view kSupplierApi = R"sql(
CREATE TABLE supplier_connections (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  supplier_id TEXT NOT NULL REFERENCES suppliers(id),
  provider TEXT NOT NULL,
  active INTEGER NOT NULL DEFAULT 1,
  credentials_sealed BLOB NOT NULL,
  delivery_id TEXT,
  address_id TEXT,
  payment_id TEXT,
  requisite_id TEXT,
  contact_name TEXT,
  contact_phone TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (station_id, supplier_id)
);

CREATE TABLE supplier_offers (
  token TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  connection_id TEXT NOT NULL REFERENCES supplier_connections(id) ON DELETE CASCADE,
  offer TEXT NOT NULL,
  price_kopecks INTEGER NOT NULL,
  quantity_available INTEGER NOT NULL,
  multiplicity INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX supplier_offers_expiry ON supplier_offers(expires_at);

CREATE TABLE supplier_orders (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  connection_id TEXT NOT NULL REFERENCES supplier_connections(id),
  token TEXT,
  request_hash TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('SENDING', 'SUBMITTED', 'REJECTED', 'UNKNOWN')),
  external_order_ids TEXT NOT NULL DEFAULT '[]',
  purchase_order_id TEXT REFERENCES purchase_orders(id),
  work_order_id TEXT REFERENCES work_orders(id) ON DELETE SET NULL,
  lines TEXT NOT NULL,
  request TEXT NOT NULL,
  last_error TEXT,
  result TEXT,
  sync_count INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE UNIQUE INDEX supplier_orders_token ON supplier_orders(station_id, token) WHERE token IS NOT NULL;
CREATE INDEX supplier_orders_station ON supplier_orders(station_id, created_at);
)sql";

}  // namespace crmapi::store::schema
