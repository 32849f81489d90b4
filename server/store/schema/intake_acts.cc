#include "store/schema/schema.h"

namespace crmapi::store::schema {

// Electronic intake acts: one row per revision with the frozen snapshot (key-sorted JSON) and its
// SHA-256, and the act's own copies of the intake photos, so later changes of the order's photos
// leave a sent act intact. At most one revision of an order waits for the client.
const std::string_view kIntakeActs = R"sql(
CREATE TABLE intake_acts (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  order_id TEXT NOT NULL REFERENCES work_orders(id) ON DELETE CASCADE,
  customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
  vehicle_id TEXT NOT NULL REFERENCES vehicles(id) ON DELETE CASCADE,
  client_user_id TEXT NOT NULL,
  revision INTEGER NOT NULL CHECK (revision > 0),
  status TEXT NOT NULL CHECK (status IN ('PENDING', 'APPROVED', 'DISPUTED', 'WITHDRAWN')),
  snapshot TEXT NOT NULL,
  digest TEXT NOT NULL,
  client_comment TEXT,
  created_by TEXT REFERENCES users(id),
  created_at INTEGER NOT NULL,
  decided_at INTEGER,
  UNIQUE (order_id, revision)
);
CREATE UNIQUE INDEX intake_acts_one_pending ON intake_acts(order_id) WHERE status = 'PENDING';
CREATE INDEX intake_acts_client ON intake_acts(client_user_id, created_at);
CREATE INDEX intake_acts_vehicle ON intake_acts(vehicle_id, status);

CREATE TABLE intake_act_photos (
  id TEXT PRIMARY KEY,
  act_id TEXT NOT NULL REFERENCES intake_acts(id) ON DELETE CASCADE,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  file_name TEXT NOT NULL,
  media_type TEXT NOT NULL,
  caption TEXT NOT NULL DEFAULT '',
  sha256 TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX intake_act_photos_act ON intake_act_photos(act_id, sort_order);
)sql";

}  // namespace crmapi::store::schema
