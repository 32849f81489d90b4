#include "store/schema/schema.h"

namespace crmapi::store::schema {

// A 1C connection keeps only the SHA-256 of its agent's exchange key. A station with an external CRM
// connection has its built-in booking blocked.
const std::string_view kOnecKeys = R"sql(
ALTER TABLE external_crm_connections ADD COLUMN onec_key_hash TEXT;

UPDATE stations SET external_blocked = 1 WHERE id IN (SELECT station_id FROM external_crm_connections);
)sql";

}  // namespace crmapi::store::schema
