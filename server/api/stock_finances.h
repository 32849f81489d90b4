#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/db.h"

namespace crmapi::api::stock_finances {

// Money received for a return document, inside the caller's transaction. Never more than what the
// supplier still owes; the document moves AWAITING_REFUND → PARTIAL → SETTLED.
enum class Credit { Done, DocumentNotFound, ExceedsOutstanding };

struct Refund {
  std::int64_t amount_rub = 0;
  std::string method;  // BANK, CASH, OTHER
  std::optional<std::string> reference;
  std::string source;  // MANUAL, BANK_CSV
  std::optional<std::string> account_key;
  std::optional<std::string> transaction_id;
  std::optional<std::string> transaction_date;
  std::optional<std::string> counterparty;
  std::optional<std::string> memo;
  std::optional<std::string> user_id;
};

Credit credit_document(store::Connection& db, const std::string& station_id, const std::string& document_id,
                       const Refund& refund, std::int64_t at);

}  // namespace crmapi::api::stock_finances
