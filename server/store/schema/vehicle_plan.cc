#include "store/schema/schema.h"

namespace crmapi::store::schema {

// A vehicle's recurring maintenance items (dates as Moscow "YYYY-MM-DD"; the due point is stored
// only when it was given, otherwise it follows from the last service and the interval) and the
// masters' recommendations.
const std::string_view kVehiclePlan = R"sql(
CREATE TABLE vehicle_maintenance_items (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  vehicle_id TEXT NOT NULL REFERENCES vehicles(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  interval_km INTEGER CHECK (interval_km IS NULL OR interval_km > 0),
  interval_days INTEGER CHECK (interval_days IS NULL OR interval_days > 0),
  last_service_km INTEGER CHECK (last_service_km IS NULL OR last_service_km >= 0),
  last_service_at TEXT,
  due_km INTEGER CHECK (due_km IS NULL OR due_km >= 0),
  due_at TEXT,
  active INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL
);
CREATE INDEX vehicle_maintenance_vehicle ON vehicle_maintenance_items(vehicle_id, created_at);

CREATE TABLE vehicle_recommendations (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  vehicle_id TEXT NOT NULL REFERENCES vehicles(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  description TEXT,
  part_number TEXT,
  priority TEXT NOT NULL CHECK (priority IN ('NORMAL', 'HIGH', 'URGENT')),
  estimated_rub INTEGER CHECK (estimated_rub IS NULL OR estimated_rub >= 0),
  status TEXT NOT NULL DEFAULT 'OPEN' CHECK (status IN ('OPEN', 'DONE', 'DISMISSED')),
  created_at INTEGER NOT NULL,
  closed_at INTEGER
);
CREATE INDEX vehicle_recommendations_vehicle ON vehicle_recommendations(vehicle_id, created_at);
)sql";

}  // namespace crmapi::store::schema
