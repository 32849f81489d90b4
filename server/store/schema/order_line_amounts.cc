#include "store/schema/schema.h"

namespace crmapi::store::schema {

// Each order's lines with their kind and amount, and its payments with kind and amount, inside
// indexes, so the work-order register reads them without touching the tables.
const std::string_view kOrderLineAmounts = R"sql(
CREATE INDEX work_order_lines_order_amounts ON work_order_lines(order_id, kind, quantity, price_rub);
CREATE INDEX work_order_payments_order_amounts ON work_order_payments(order_id, kind, amount_rub);
)sql";

}  // namespace crmapi::store::schema
