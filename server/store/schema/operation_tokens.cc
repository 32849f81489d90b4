#include "store/schema/schema.h"

namespace crmapi::store::schema {

// One row per executed once-only write; the primary key is what makes a concurrent retry wait for
// and then replay the first execution instead of running twice.
const std::string_view kOperationTokens = R"sql(
CREATE TABLE operation_tokens (
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  token TEXT NOT NULL,
  scope TEXT NOT NULL,
  request_hash TEXT NOT NULL,
  status INTEGER NOT NULL,
  response TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (station_id, token)
);
)sql";

}  // namespace crmapi::store::schema
