#include "store/schema/schema.h"

namespace crmapi::store::schema {

// Times are milliseconds since the Unix epoch (UTC); ids are UUID v4 texts.
const std::string_view kAccounts = R"sql(
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  phone TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  role TEXT NOT NULL CHECK (role IN ('SERVICE', 'CLIENT', 'ADMIN')),
  password_hash TEXT NOT NULL,
  active INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL
);

CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  last_seen_at INTEGER NOT NULL,
  client_kind TEXT,
  address TEXT
);
CREATE INDEX sessions_user ON sessions(user_id);

CREATE TABLE stations (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  owner_user_id TEXT NOT NULL UNIQUE REFERENCES users(id),
  crm_status TEXT NOT NULL DEFAULT 'PENDING' CHECK (crm_status IN ('PENDING', 'APPROVED', 'SUSPENDED')),
  city TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  external_provider TEXT,
  external_blocked INTEGER NOT NULL DEFAULT 0,
  next_order_number INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL
);

CREATE TABLE branches (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  address TEXT NOT NULL DEFAULT '',
  is_main INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX branches_station ON branches(station_id);

CREATE TABLE schedule_settings (
  station_id TEXT PRIMARY KEY REFERENCES stations(id) ON DELETE CASCADE,
  enabled INTEGER NOT NULL DEFAULT 0,
  week_days TEXT NOT NULL DEFAULT '1,2,3,4,5,6',
  opens_minute INTEGER NOT NULL DEFAULT 540,
  closes_minute INTEGER NOT NULL DEFAULT 1080,
  step_minutes INTEGER NOT NULL DEFAULT 60,
  duration_min INTEGER NOT NULL DEFAULT 60,
  horizon_days INTEGER NOT NULL DEFAULT 21,
  updated_at INTEGER NOT NULL
);

CREATE TABLE resources (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  branch_id TEXT REFERENCES branches(id),
  name TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('POST', 'MASTER')),
  active INTEGER NOT NULL DEFAULT 1,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX resources_station ON resources(station_id);

CREATE TABLE work_durations (
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  subcategory_id TEXT NOT NULL,
  duration_min INTEGER NOT NULL,
  PRIMARY KEY (station_id, subcategory_id)
);

CREATE TABLE staff_members (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role TEXT NOT NULL CHECK (role IN ('MECHANIC', 'DISPATCHER', 'TEST_MANAGER')),
  master_resource_id TEXT REFERENCES resources(id),
  active INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  UNIQUE (station_id, user_id)
);
CREATE INDEX staff_members_user ON staff_members(user_id);
)sql";

}  // namespace crmapi::store::schema
