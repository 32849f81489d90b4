#include "store/schema/schema.h"

namespace crmapi::store::schema {

// Covering indexes of the large stock reads: the monthly turnover sums read only the index, the
// warehouse figures and the shortage list read item levels without the rows, and a vehicle search
// matches its words in the index it is ordered by. Each index that starts like the one it replaces
// still serves that one's reads (the latest movements, the vehicle order).
const std::string_view kStockReadIndexes = R"sql(
CREATE INDEX stock_movements_turnover ON stock_movements(station_id, created_at, kind, on_hand_delta, reserved_delta);
DROP INDEX stock_movements_station;
CREATE INDEX stock_items_levels ON stock_items(station_id, active, min_stock, on_hand, reserved);
CREATE INDEX catalog_vehicles_search ON catalog_vehicles(make_name, model_name, year_from, id, search_text);
DROP INDEX catalog_vehicles_order;
)sql";

}  // namespace crmapi::store::schema
