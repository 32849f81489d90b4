#include "store/schema/schema.h"

namespace crmapi::store::schema {

// A call from the exchange looks up the open lead and the customer with its phone; at a busy station
// both scans grew with every call.
const std::string_view kPhoneLookupIndexes = R"sql(
CREATE INDEX leads_station_phone ON leads(station_id, phone);
CREATE INDEX customers_station_phone ON customers(station_id, phone);
)sql";

}  // namespace crmapi::store::schema
