#include "store/schema/schema.h"

namespace crmapi::store::schema {

// What the rate limiters remember, shared by every crm-api process on the database: per kind of limit
// and key, an amount (attempts counted, or messages left in a budget), the last time it changed and the
// time a wait or a mark lasts until. The administrators' one-use realtime tickets, as hashes.
const std::string_view kSharedLimits = R"sql(
CREATE TABLE limiter_state (
  kind TEXT NOT NULL,
  limit_key TEXT NOT NULL,
  amount REAL NOT NULL,
  last_at INTEGER NOT NULL,
  until_at INTEGER NOT NULL,
  PRIMARY KEY (kind, limit_key)
);
CREATE INDEX limiter_state_sweep ON limiter_state(kind, last_at);

CREATE TABLE realtime_tickets (
  ticket_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX realtime_tickets_expiry ON realtime_tickets(expires_at);
)sql";

}  // namespace crmapi::store::schema
