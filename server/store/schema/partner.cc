#include "store/schema/schema.h"

namespace crmapi::store::schema {

// The exchange webhook of a station (its secret sealed), the events it accepted once each, the
// marketplace side of a station (partner account, requests and offers, commission accruals,
// service-book entries, reviews, promotions, work prices), and the hand-over of won bookings to an
// external CRM with its 1C pairing codes and the records of the built-in simulated peer.
const std::string_view kPartner = R"sql(
CREATE TABLE telephony_connections (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL UNIQUE REFERENCES stations(id) ON DELETE CASCADE,
  secret_sealed TEXT NOT NULL,
  enabled INTEGER NOT NULL DEFAULT 1,
  updated_at INTEGER NOT NULL
);

CREATE TABLE telephony_events (
  connection_id TEXT NOT NULL,
  event_id TEXT NOT NULL,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  call_id TEXT REFERENCES lead_calls(id) ON DELETE SET NULL,
  phone TEXT NOT NULL,
  recording_reference TEXT,
  occurred_at INTEGER NOT NULL,
  received_at INTEGER NOT NULL,
  PRIMARY KEY (connection_id, event_id)
);
CREATE INDEX telephony_events_station ON telephony_events(station_id, occurred_at);

CREATE TABLE partner_accounts (
  station_id TEXT PRIMARY KEY REFERENCES stations(id) ON DELETE CASCADE,
  name TEXT NOT NULL DEFAULT '',
  city TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  lat REAL NOT NULL DEFAULT 0,
  lng REAL NOT NULL DEFAULT 0,
  service_ids TEXT NOT NULL DEFAULT '[]',
  make_slugs TEXT NOT NULL DEFAULT '[]',
  amenity_keys TEXT NOT NULL DEFAULT '[]',
  work_schedule TEXT,
  image_path TEXT,
  status TEXT NOT NULL DEFAULT 'PENDING',
  contract_status TEXT,
  slug TEXT,
  verified INTEGER NOT NULL DEFAULT 0,
  legal TEXT NOT NULL DEFAULT '{}',
  commission_percent INTEGER NOT NULL DEFAULT 10,
  paid_rub INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL
);

CREATE TABLE marketplace_requests (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'OPEN',
  city TEXT NOT NULL DEFAULT '',
  client_name TEXT NOT NULL,
  client_phone TEXT NOT NULL DEFAULT '',
  car TEXT NOT NULL DEFAULT '{}',
  cancel_reason TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);

CREATE TABLE marketplace_offers (
  id TEXT PRIMARY KEY,
  request_id TEXT NOT NULL REFERENCES marketplace_requests(id) ON DELETE CASCADE,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  price_rub INTEGER NOT NULL,
  eta_hours INTEGER NOT NULL,
  comment TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'SENT',
  created_at INTEGER NOT NULL,
  decided_at INTEGER,
  UNIQUE (request_id, station_id)
);
CREATE INDEX marketplace_offers_station ON marketplace_offers(station_id, created_at);

CREATE TABLE partner_accruals (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  request_id TEXT NOT NULL UNIQUE REFERENCES marketplace_requests(id),
  base_work_rub INTEGER NOT NULL,
  percent INTEGER NOT NULL,
  fee_rub INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);

CREATE TABLE service_book_entries (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  request_id TEXT NOT NULL UNIQUE REFERENCES marketplace_requests(id),
  mileage INTEGER,
  work_summary TEXT NOT NULL,
  created_at INTEGER NOT NULL
);

CREATE TABLE partner_reviews (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  request_id TEXT REFERENCES marketplace_requests(id),
  author_name TEXT NOT NULL,
  rating REAL NOT NULL,
  text TEXT NOT NULL DEFAULT '',
  reply_text TEXT,
  replied_at INTEGER,
  created_at INTEGER NOT NULL
);

CREATE TABLE partner_promotions (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  discount_text TEXT,
  description TEXT,
  start_at INTEGER,
  end_at INTEGER,
  active INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL
);

CREATE TABLE partner_service_prices (
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  subcategory_id TEXT NOT NULL,
  price_rub INTEGER,
  PRIMARY KEY (station_id, subcategory_id)
);

CREATE TABLE external_crm_connections (
  station_id TEXT PRIMARY KEY REFERENCES stations(id) ON DELETE CASCADE,
  provider TEXT NOT NULL,
  tenant_host TEXT,
  board_id INTEGER,
  sid_sealed TEXT,
  status TEXT NOT NULL,
  agent_seen_at INTEGER,
  agent_slot_count INTEGER NOT NULL DEFAULT 0,
  agent_error TEXT,
  updated_at INTEGER NOT NULL
);

CREATE TABLE external_crm_exports (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  request_id TEXT NOT NULL,
  provider TEXT NOT NULL,
  scheduled_at INTEGER,
  status TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (station_id, request_id, provider)
);

CREATE TABLE onec_pairing_codes (
  code_hash TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  provider TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  used_at INTEGER,
  created_at INTEGER NOT NULL
);

CREATE TABLE simulated_crm_tenants (
  tenant_host TEXT PRIMARY KEY,
  mode TEXT NOT NULL DEFAULT 'ACCEPT' CHECK (mode IN ('ACCEPT', 'REFUSE', 'SILENT'))
);

CREATE TABLE simulated_crm_records (
  tenant_host TEXT NOT NULL,
  export_id TEXT NOT NULL,
  payload TEXT NOT NULL,
  received_at INTEGER NOT NULL,
  PRIMARY KEY (tenant_host, export_id)
);
)sql";

}  // namespace crmapi::store::schema
