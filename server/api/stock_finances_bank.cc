// Bank statement rows matched to return documents. A row is known by its account key and operation
// number: the same row again answers `repeated`, the same key and number with other data is refused.
#include <nlohmann/json.hpp>

#include "api/stock_finances.h"
#include "api/stock_routes.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Ceiling for amountRub of one imported bank row.
constexpr std::int64_t kMaxAmountRub = 1'000'000'000;

// Every problem with the row answers with the same BAD_BANK_ROW, including a field reader error
// and a date that does not parse.
http::Response bad_row() { return http::error_reply(400, "BAD_BANK_ROW"); }

// The validated statement row. Counterparty and memo are absent when they were not sent or were
// empty.
struct BankRow {
  std::string account_key;
  std::string transaction_id;
  std::string transaction_date;
  std::int64_t amount_rub = 0;
  std::optional<std::string> counterparty;
  std::optional<std::string> memo;
};

// Empty text becomes absent, so it compares equal to an absent value stored by an earlier import
// of the same row.
std::optional<std::string> nonempty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

http::Response post_bank_import(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto account_key = fields.text("accountKey", http::Presence::Required, 80, 4);
  auto transaction_id = fields.text("transactionId", http::Presence::Required, 100, 4);
  auto date = fields.text("transactionDate", http::Presence::Required, 10, 10);
  auto amount = fields.integer("amountRub", http::Presence::Required, 1, kMaxAmountRub);
  auto counterparty = fields.text("counterparty", http::Presence::Optional, 300);
  auto memo = fields.text("memo", http::Presence::Optional, 1000);
  // The || stops at the field reader's failure, so *date is read only after every field passed.
  // The date must be exactly ten characters and parse as a Moscow day.
  if (!fields.ok() || !core::parse_moscow_day(*date)) return bad_row();
  BankRow row{*account_key, *transaction_id, *date, *amount, nonempty(counterparty), nonempty(memo)};
  const std::string document_id = req.params.at("id");

  // An immediate transaction takes the write lock before the lookup. Two imports of the same row
  // therefore cannot both find nothing and both record it.
  store::Transaction tx(db, store::TxMode::Immediate);
  auto known = db.prepare(
      "SELECT document_id, transaction_date, amount_rub, counterparty, memo FROM return_refunds "
      "WHERE station_id = ?1 AND source = 'BANK_CSV' AND account_key = ?2 AND transaction_id = ?3");
  known.bind(1, scope.station_id).bind(2, row.account_key).bind(3, row.transaction_id);
  if (known.step()) {
    // The row counts as a repeat only when document, date, amount, counterparty and memo all match
    // the stored refund. Any difference means the key and number already belong to other data.
    bool same = known.text(0) == document_id && known.text(1) == row.transaction_date && known.integer(2) == row.amount_rub &&
                known.opt_text(3) == row.counterparty && known.opt_text(4) == row.memo;
    known.run();
    if (!same) return http::error_reply(409, "BANK_ROW_ALREADY_IMPORTED");
    // A repeat writes nothing and reports repeated true.
    return http::json_reply(200, {{"ok", true}, {"repeated", true}});
  }
  // The operation number serves as both reference and transaction_id. Source BANK_CSV is what the
  // lookup above filters on when the row comes again.
  stock_finances::Refund refund{row.amount_rub, "BANK",         row.transaction_id, "BANK_CSV", row.account_key,
                                row.transaction_id, row.transaction_date, row.counterparty, row.memo, scope.user.id};
  switch (stock_finances::credit_document(db, scope.station_id, document_id, refund, core::now_ms())) {
    case stock_finances::Credit::DocumentNotFound:
      return http::error_reply(404, "RETURN_DOCUMENT_NOT_FOUND");
    case stock_finances::Credit::ExceedsOutstanding:
      return http::error_reply(409, "REFUND_EXCEEDS_OUTSTANDING");
    case stock_finances::Credit::Done:
      break;
  }
  // Commit happens only after Done; both refusals return before it.
  tx.commit();
  return http::json_reply(200, {{"ok", true}, {"repeated", false}});
}

}  // namespace

void register_stock_finance_bank_routes(http::Router& router, ApiContext& ctx) {
  router.post("/partner/native-crm/stock/return-documents/:id/bank-import",
              station_route(ctx, http::Capability::Stock, Body::JsonObject, post_bank_import));
}

}  // namespace crmapi::api
