/*
 * Declares the SQL of the schema step that creates the stock item catalogue, one row per station
 * and SKU.
 */
#include "store/schema/schema.h"

namespace crmapi::store::schema {

// The CHECKs keep on_hand and reserved at zero or above, so an update that would take stock below
// zero fails as a constraint error; one SKU may appear at two stations but not twice in one.
const std::string_view kStock = R"sql(
CREATE TABLE stock_items (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  branch_id TEXT REFERENCES branches(id),
  sku TEXT NOT NULL,
  title TEXT NOT NULL,
  brand TEXT NOT NULL DEFAULT '',
  category TEXT NOT NULL DEFAULT '',
  barcode TEXT,
  location_code TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL DEFAULT 'шт',
  purchase_rub INTEGER NOT NULL DEFAULT 0 CHECK (purchase_rub >= 0),
  sale_rub INTEGER NOT NULL DEFAULT 0 CHECK (sale_rub >= 0),
  min_stock REAL NOT NULL DEFAULT 0,
  on_hand REAL NOT NULL DEFAULT 0 CHECK (on_hand >= 0),
  reserved REAL NOT NULL DEFAULT 0 CHECK (reserved >= 0),
  active INTEGER NOT NULL DEFAULT 1,
  supplier_name TEXT NOT NULL DEFAULT '',
  image_file_name TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (station_id, sku)
);
)sql";

}  // namespace crmapi::store::schema
