#include "store/schema/schema.h"

namespace crmapi::store::schema {

// A bay holds one live appointment at a time: the booking routes check this inside their write
// transaction, and the triggers refuse any writer that did not.
const std::string_view kCalendar = R"sql(
CREATE INDEX appointments_resource_time ON appointments(resource_id, starts_at);
CREATE INDEX appointments_master_time ON appointments(master_id, starts_at);

CREATE TRIGGER appointments_bay_free_insert BEFORE INSERT ON appointments
WHEN NEW.status <> 'CANCELLED' AND EXISTS (
  SELECT 1 FROM appointments o WHERE o.resource_id = NEW.resource_id AND o.status <> 'CANCELLED'
    AND o.starts_at < NEW.ends_at AND o.ends_at > NEW.starts_at)
BEGIN SELECT RAISE(ABORT, 'SLOT_TAKEN'); END;

CREATE TRIGGER appointments_bay_free_update BEFORE UPDATE OF resource_id, starts_at, ends_at, status ON appointments
WHEN NEW.status <> 'CANCELLED' AND EXISTS (
  SELECT 1 FROM appointments o WHERE o.id <> NEW.id AND o.resource_id = NEW.resource_id
    AND o.status <> 'CANCELLED' AND o.starts_at < NEW.ends_at AND o.ends_at > NEW.starts_at)
BEGIN SELECT RAISE(ABORT, 'SLOT_TAKEN'); END;

CREATE TABLE lead_stage_history (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  lead_id TEXT NOT NULL REFERENCES leads(id) ON DELETE CASCADE,
  from_stage TEXT,
  to_stage TEXT NOT NULL,
  reason TEXT,
  user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX lead_stage_history_lead ON lead_stage_history(lead_id, created_at);
)sql";

// PostgreSQL keeps the triggers' rule with an exclusion constraint: two live appointments of one bay
// never overlap, whoever writes them.
const std::string_view kCalendarPostgresql = R"sql(
CREATE EXTENSION IF NOT EXISTS btree_gist;
ALTER TABLE appointments ADD CONSTRAINT appointments_bay_free
  EXCLUDE USING gist (resource_id WITH =, int8range(starts_at, ends_at) WITH &&) WHERE (status <> 'CANCELLED');
)sql";

}  // namespace crmapi::store::schema
