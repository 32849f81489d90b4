#include "store/schema/schema.h"

namespace crmapi::store::schema {

// Work orders: intake data, the cached balance checked against the cash journal, numbered journal
// entries with their confirmations, photos, marketplace extra works and the service-book proposal.
const std::string_view kOrders = R"sql(
ALTER TABLE work_orders ADD COLUMN fuel_level TEXT
  CHECK (fuel_level IS NULL OR fuel_level IN ('EMPTY', 'QUARTER', 'HALF', 'THREE_QUARTERS', 'FULL'));
ALTER TABLE work_orders ADD COLUMN paid_rub INTEGER NOT NULL DEFAULT 0;
ALTER TABLE work_orders ADD COLUMN request_status TEXT;
ALTER TABLE work_orders ADD COLUMN book_proposal_status TEXT;
ALTER TABLE work_orders ADD COLUMN book_proposal_resolved_at INTEGER;

ALTER TABLE work_order_lines ADD COLUMN source_additional_work_id TEXT;

ALTER TABLE work_order_payments ADD COLUMN number INTEGER;
ALTER TABLE work_order_payments ADD COLUMN reference TEXT;
ALTER TABLE work_order_payments ADD COLUMN note TEXT;
CREATE UNIQUE INDEX work_order_payments_number ON work_order_payments(station_id, number);

CREATE TABLE work_order_photos (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  order_id TEXT NOT NULL REFERENCES work_orders(id) ON DELETE CASCADE,
  file_name TEXT NOT NULL,
  media_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  caption TEXT NOT NULL DEFAULT '',
  created_by TEXT REFERENCES users(id),
  created_at INTEGER NOT NULL
);
CREATE INDEX work_order_photos_order ON work_order_photos(order_id);

CREATE TABLE additional_works (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  order_id TEXT NOT NULL REFERENCES work_orders(id) ON DELETE CASCADE,
  request_id TEXT NOT NULL,
  title TEXT NOT NULL,
  price_rub INTEGER NOT NULL CHECK (price_rub > 0),
  comment TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'PENDING' CHECK (status IN ('PENDING', 'APPROVED', 'REJECTED')),
  photo_file_name TEXT,
  photo_media_type TEXT,
  created_at INTEGER NOT NULL,
  resolved_at INTEGER
);
CREATE INDEX additional_works_order ON additional_works(order_id);
)sql";

}  // namespace crmapi::store::schema
