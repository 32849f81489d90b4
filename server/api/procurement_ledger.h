#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/db.h"
#include "store/operation_tokens.h"

namespace crmapi::api::procurement {

// Who writes a ledger operation and when; each operation runs inside the caller's transaction (the
// routes run them once per operation token) and answers the reply's status and body.
struct Actor {
  std::string station_id;
  std::string user_id;
  std::int64_t at = 0;
};

struct ReceiptLine {
  std::string line_id;
  double quantity = 0;
  std::optional<std::string> batch_code;
};

// Raises the stock of each received line once, with a PURCHASE_RECEIPT movement and a batch; the order
// becomes PARTIAL or RECEIVED. Refusals: PURCHASE_NOT_FOUND, PURCHASE_NOT_OPEN, PURCHASE_LINE_NOT_FOUND,
// RECEIPT_EXCEEDS_ORDERED.
store::OperationOutcome receive_order(store::Connection& db, const Actor& actor, const std::string& order_id,
                                      const std::vector<ReceiptLine>& lines, const std::optional<std::string>& note);

// Units back to the supplier from a batch, never below what work orders reserve, with a return
// document awaiting the refund. Refusals: BATCH_NOT_FOUND, RETURN_EXCEEDS_BATCH, BELOW_RESERVED.
store::OperationOutcome return_from_batch(store::Connection& db, const Actor& actor, const std::string& batch_id,
                                          std::int64_t quantity, const std::optional<std::string>& note);

// The counted quantity becomes the item's on hand, with the difference as a STOCK_COUNT movement.
// Refusals: STOCK_ITEM_NOT_FOUND, BELOW_RESERVED.
store::OperationOutcome count_item(store::Connection& db, const Actor& actor, const std::string& item_id,
                                   std::int64_t counted, const std::string& note);

}  // namespace crmapi::api::procurement
