/*
 * Makes a station's write idempotent by token. run_once hashes the scope together with the
 * canonical request data and looks the token up inside an Immediate transaction. It then either
 * replays the stored outcome or runs the write and stores a successful outcome in that same
 * transaction. find_stored does the lookup and replay does the comparison. A lost race on the
 * token's key rolls back and retries once, and the retry then finds the winner's row.
 */
#include "store/operation_tokens.h"

#include "core/canonical_json.h"
#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::store {

namespace {

struct Stored {
  std::string scope;
  std::string request_hash;
  int status;
  std::string response;
};

std::optional<Stored> find_stored(Connection& connection, std::string_view station_id, std::string_view token) {
  auto query = connection.prepare(
      "SELECT scope, request_hash, status, response FROM operation_tokens WHERE station_id = ?1 AND token = ?2");
  query.bind(1, station_id).bind(2, token);
  if (!query.step()) return std::nullopt;
  // status is read as an integer column and narrowed to int; run drains the query so the cached
  // statement is finished.
  Stored out{query.text(0), query.text(1), static_cast<int>(query.integer(2)), query.text(3)};
  query.run();
  return out;
}

OperationOutcome replay(const Stored& stored, std::string_view scope, const std::string& hash,
                        std::string_view reused_code) {
  if (stored.scope != scope || stored.request_hash != hash) {
    return {409, {{"error", reused_code}, {"message", "This operation token was already used for other data"}}};
  }
  // The response is parsed without exceptions. A stored response that is not a JSON object is
  // replaced by an empty object, so "repeated" can always be added.
  OperationOutcome out{stored.status, nlohmann::json::parse(stored.response, nullptr, false)};
  if (!out.body.is_object()) out.body = nlohmann::json::object();
  out.body["repeated"] = true;
  return out;
}

}  // namespace

bool is_valid_operation_token(std::string_view token) {
  // Only ASCII letters, digits, '-' and '_' pass; a 36-character UUID fits the 8 to 100 range.
  if (token.size() < 8 || token.size() > 100) return false;
  for (char c : token) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

OperationOutcome run_once(Connection& connection, std::string_view station_id, std::string_view token,
                          std::string_view scope, const nlohmann::json& data, std::string_view reused_code,
                          const std::function<OperationOutcome(Connection&)>& write) {
  if (!is_valid_operation_token(token)) {
    return {400, {{"error", "INVALID_TOKEN"}, {"message", "token must be 8 to 100 letters, digits, - or _"}}};
  }
  // The scope is part of the hash, so the same data under another scope gives another hash and a
  // 409 on replay.
  const std::string hash = core::sha256_hex(std::string(scope) + "\n" + core::canonical_text(data));
  for (int attempt = 0; attempt < 2; ++attempt) {
    Transaction tx(connection, TxMode::Immediate);
    if (auto stored = find_stored(connection, station_id, token)) return replay(*stored, scope, hash, reused_code);
    OperationOutcome outcome = write(connection);
    if (outcome.status < 200 || outcome.status > 299) return outcome;  // the transaction rolls back
    try {
      connection
          .prepare(
              "INSERT INTO operation_tokens (station_id, token, scope, request_hash, status, response, created_at) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
          .bind(1, station_id)
          .bind(2, token)
          .bind(3, scope)
          .bind(4, hash)
          .bind(5, outcome.status)
          .bind(6, outcome.body.dump())
          .bind(7, core::now_ms())
          .run();
    } catch (const ConstraintError&) {
      continue;  // another writer got there first: roll back and replay its outcome
    }
    tx.commit();
    return outcome;
  }
  throw DbError("operation token could not be settled");
}

}  // namespace crmapi::store
