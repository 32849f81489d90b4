#include "store/schema/schema.h"

namespace crmapi::store::schema {

// Masters' personal shifts (minutes after Moscow midnight, break optional), their days off as Moscow
// dates, and invitation codes, kept only as SHA-256 hashes.
const std::string_view kStaff = R"sql(
CREATE TABLE master_shifts (
  master_id TEXT PRIMARY KEY REFERENCES resources(id) ON DELETE CASCADE,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  week_days TEXT NOT NULL,
  opens_minute INTEGER NOT NULL CHECK (opens_minute BETWEEN 0 AND 1440),
  closes_minute INTEGER NOT NULL CHECK (closes_minute BETWEEN 0 AND 1440 AND closes_minute > opens_minute),
  break_start_minute INTEGER,
  break_end_minute INTEGER,
  updated_at INTEGER NOT NULL,
  CHECK ((break_start_minute IS NULL) = (break_end_minute IS NULL)),
  CHECK (break_start_minute IS NULL OR (break_start_minute >= opens_minute
         AND break_end_minute <= closes_minute AND break_end_minute > break_start_minute))
);
CREATE INDEX master_shifts_station ON master_shifts(station_id);

CREATE TABLE master_days_off (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  master_id TEXT NOT NULL REFERENCES resources(id) ON DELETE CASCADE,
  day TEXT NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  UNIQUE (master_id, day)
);
CREATE INDEX master_days_off_station ON master_days_off(station_id, day);

CREATE TABLE staff_invitations (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  phone TEXT NOT NULL,
  role TEXT NOT NULL CHECK (role IN ('MECHANIC', 'DISPATCHER')),
  master_resource_id TEXT REFERENCES resources(id),
  code_hash TEXT NOT NULL UNIQUE,
  expires_at INTEGER NOT NULL,
  accepted_at INTEGER,
  staff_member_id TEXT REFERENCES staff_members(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX staff_invitations_station ON staff_invitations(station_id, created_at);
)sql";

}  // namespace crmapi::store::schema
