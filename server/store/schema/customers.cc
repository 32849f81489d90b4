/*
 * Two SQL scripts, kept as string constants, extend the vehicle records and add the tables behind
 * customer account links. Both run against tables created elsewhere: vehicles, stations and
 * customers must already exist, because the ALTER statements and the references name them.
 */
#include "store/schema/schema.h"

namespace crmapi::store::schema {

// Each ALTER adds a nullable column with no default, so vehicles already stored read NULL in all
// six columns until they are written. marketplace_cars references no other table.
const std::string_view kVehicleProfiles = R"sql(
ALTER TABLE vehicles ADD COLUMN generation TEXT;
ALTER TABLE vehicles ADD COLUMN engine TEXT;
ALTER TABLE vehicles ADD COLUMN fuel TEXT;
ALTER TABLE vehicles ADD COLUMN transmission TEXT;
ALTER TABLE vehicles ADD COLUMN color TEXT;
ALTER TABLE vehicles ADD COLUMN warranty_until INTEGER;

CREATE TABLE marketplace_cars (
  id TEXT PRIMARY KEY,
  year INTEGER,
  generation TEXT,
  vin TEXT,
  fuel TEXT,
  transmission TEXT,
  engine_volume_l REAL,
  power_hp INTEGER
);
)sql";

// Only a hash of an invitation code is stored, and that hash is unique across all invites. The
// partial unique index allows one OPEN unlink request per vehicle but any number of closed ones. A
// link event outlives its vehicle with vehicle_id set to NULL, yet is deleted along with its
// customer.
const std::string_view kVehicleLinks = R"sql(
CREATE TABLE vehicle_link_invites (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  vehicle_id TEXT NOT NULL REFERENCES vehicles(id) ON DELETE CASCADE,
  code_hash TEXT NOT NULL UNIQUE,
  expires_at INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  revoked_at INTEGER,
  used_at INTEGER
);
CREATE INDEX vehicle_link_invites_vehicle ON vehicle_link_invites(vehicle_id);

CREATE TABLE vehicle_unlink_requests (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  vehicle_id TEXT NOT NULL REFERENCES vehicles(id) ON DELETE CASCADE,
  status TEXT NOT NULL CHECK (status IN ('OPEN', 'CANCELLED', 'DECLINED', 'ACCEPTED')),
  created_at INTEGER NOT NULL,
  closed_at INTEGER
);
CREATE UNIQUE INDEX vehicle_unlink_requests_open ON vehicle_unlink_requests(vehicle_id) WHERE status = 'OPEN';

CREATE TABLE vehicle_link_events (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  customer_id TEXT REFERENCES customers(id) ON DELETE CASCADE,
  vehicle_id TEXT REFERENCES vehicles(id) ON DELETE SET NULL,
  action TEXT NOT NULL,
  actor_role TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX vehicle_link_events_customer ON vehicle_link_events(customer_id, created_at);
)sql";

}  // namespace crmapi::store::schema
