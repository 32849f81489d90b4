/*
 * One SQL script creates a station's sales leads and the log of calls made about each lead.
 */
#include "store/schema/schema.h"

namespace crmapi::store::schema {

// A lead starts at stage NEW with source MANUAL and may carry an empty phone. Deleting its
// assignee, appointment, customer or vehicle only clears that link. Deleting the station removes
// the lead, and deleting a lead removes its calls. A call's direction is either OUTBOUND or
// INBOUND.
const std::string_view kLeads = R"sql(
CREATE TABLE leads (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  branch_id TEXT REFERENCES branches(id),
  name TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  subject TEXT NOT NULL,
  car_label TEXT,
  source TEXT NOT NULL DEFAULT 'MANUAL',
  stage TEXT NOT NULL DEFAULT 'NEW'
    CHECK (stage IN ('NEW', 'CONTACTED', 'QUOTED', 'BOOKED', 'IN_PROGRESS', 'WON', 'LOST')),
  assignee_id TEXT REFERENCES staff_members(id) ON DELETE SET NULL,
  next_contact_at INTEGER,
  appointment_id TEXT REFERENCES appointments(id) ON DELETE SET NULL,
  customer_id TEXT REFERENCES customers(id) ON DELETE SET NULL,
  vehicle_id TEXT REFERENCES vehicles(id) ON DELETE SET NULL,
  notes TEXT,
  lost_reason TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX leads_station_created ON leads(station_id, created_at);

CREATE TABLE lead_calls (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  lead_id TEXT NOT NULL REFERENCES leads(id) ON DELETE CASCADE,
  direction TEXT NOT NULL CHECK (direction IN ('OUTBOUND', 'INBOUND')),
  outcome TEXT NOT NULL,
  notes TEXT NOT NULL DEFAULT '',
  duration_seconds INTEGER,
  occurred_at INTEGER NOT NULL
);
CREATE INDEX lead_calls_lead ON lead_calls(lead_id);
)sql";

}  // namespace crmapi::store::schema
