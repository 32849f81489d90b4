#include "store/schema/schema.h"

namespace crmapi::store::schema {

// The work-order register sums every order's lines and payments of a station in one pass over each
// table instead of one index seek per order.
const std::string_view kRegisterStationIndexes = R"sql(
CREATE INDEX work_order_lines_station_amounts ON work_order_lines(station_id, order_id, kind, quantity, price_rub);
CREATE INDEX work_order_payments_station_amounts ON work_order_payments(station_id, order_id, kind, amount_rub);
)sql";

}  // namespace crmapi::store::schema
