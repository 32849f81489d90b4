// Users' passwords as administrators set them: a change needs the administrator's own password
// (limited like sign-in) and ends every session of the user.
#include <nlohmann/json.hpp>

#include "api/admin_routes.h"
#include "core/crypto.h"
#include "core/text.h"
#include "http/json_body.h"
#include "store/search_terms.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Rows per page; page N starts at offset (N - 1) * 50, so page 3 covers rows 101 to 150.
constexpr std::int64_t kPageSize = 50;
constexpr std::size_t kMinPassword = 10;
constexpr std::size_t kMaxPassword = 128;

// Users whose folded name or phone digits hold the query; everyone for an empty one.
constexpr std::string_view kMatch =
    "(?1 = '' OR crm_fold(name) LIKE ?1 ESCAPE '\\' OR (?2 <> '' AND crm_digits(phone) LIKE ?2 ESCAPE '\\'))";

http::Response list(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  std::int64_t page = 1;
  // The page is read as JSON, so "2" is accepted while "2.5", "0", "-1" or "abc" are refused; the
  // upper bound of 1,000,000 keeps the offset product small.
  if (auto text = req.query_param("page"); text && !text->empty()) {
    auto parsed = http::parse_json_bounded(*text);
    if (!parsed || !parsed->is_number_integer() || parsed->get<std::int64_t>() < 1 ||
        parsed->get<std::int64_t>() > 1'000'000) {
      return http::error_reply(400, "VALIDATION_ERROR", "page must be a whole number from 1");
    }
    page = parsed->get<std::int64_t>();
  }
  std::string q = core::trim(req.query_param("q").value_or(""));
  if (q.size() > 200) return http::error_reply(400, "VALIDATION_ERROR", "q is too long");
  store::SearchTerms terms = store::search_terms(q);

  // The count uses the same kMatch filter and bindings as the page query, so total counts every
  // matching user across all pages.
  std::int64_t total = 0;
  {
    auto count = db.prepare("SELECT COUNT(*) FROM users WHERE " + std::string(kMatch));
    count.bind(1, terms.like).bind(2, terms.phone_like);
    if (count.step()) total = count.integer(0);
  }
  // The fifth column is 1 when password_hash is non-empty and becomes hasPassword.
  auto query = db.prepare("SELECT id, name, phone, role, password_hash <> '' FROM users WHERE " + std::string(kMatch) +
                          " ORDER BY name, id LIMIT ?3 OFFSET ?4");
  query.bind(1, terms.like).bind(2, terms.phone_like).bind(3, kPageSize).bind(4, (page - 1) * kPageSize);
  json items = json::array();
  while (query.step()) {
    items.push_back({{"id", query.text(0)},
                     {"name", query.text(1)},
                     {"phone", query.text(2)},
                     {"role", query.text(3)},
                     {"hasPassword", query.integer(4) != 0}});
  }
  return http::json_reply(200, {{"items", items}, {"total", total}, {"page", page}, {"pageSize", kPageSize}});
}

http::Response change(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  const json& password = body.contains("password") ? body["password"] : json();
  const json& admin_password = body.contains("adminPassword") ? body["adminPassword"] : json();
  // Checks run in this order: the administrator's password must be a non-empty string, then the
  // new password valid UTF-8 of 10 to 128 characters counted as code points, all before the rate
  // limiter is touched.
  if (!admin_password.is_string() || admin_password.get_ref<const std::string&>().empty()) {
    return http::error_reply(400, "ADMIN_PASSWORD_REQUIRED");
  }
  if (!password.is_string() || !core::is_valid_utf8(password.get_ref<const std::string&>())) {
    return http::error_reply(400, "PASSWORD_LENGTH_INVALID");
  }
  const std::string& new_password = password.get_ref<const std::string&>();
  std::size_t length = core::utf8_length(new_password);
  if (length < kMinPassword || length > kMaxPassword) return http::error_reply(400, "PASSWORD_LENGTH_INVALID");

  // Guesses at the administrator's password count against the same limit as sign-in with it.
  if (auto wait = ctx.limiter().begin(admin.phone, req.remote_address)) {
    http::Response refused = http::error_reply(429, "RATE_LIMITED", "Too many wrong passwords; try again later");
    // Rounds the wait up from milliseconds to whole seconds for Retry-After: 1500 gives 2, 1000
    // gives 1, 1 gives 1.
    refused.headers.emplace_back("Retry-After", std::to_string((wait->count() + 999) / 1000));
    return refused;
  }
  const std::string& given = admin_password.get_ref<const std::string&>();
  // If the administrator has no active row, verification still runs, against the decoy hash.
  std::string admin_hash = ctx.decoy_hash();
  {
    auto query = db.prepare("SELECT password_hash FROM users WHERE id = ?1 AND active = 1");
    query.bind(1, admin.id);
    if (query.step()) admin_hash = query.text(0);
  }
  // Text over 1024 bytes is refused without being verified.
  if (given.size() > 1024 || !core::verify_password(admin_hash, given)) {
    return http::error_reply(403, "ADMIN_PASSWORD_INVALID");
  }
  // The limiter hears of success only after a correct password.
  ctx.limiter().succeeded(admin.phone, req.remote_address);

  const std::string& id = req.params.at("id");
  // The new hash is computed before the Immediate transaction opens, so the write lock is not held
  // while hashing.
  std::string hash = core::hash_password(new_password);
  store::Transaction tx(db, store::TxMode::Immediate);
  db.prepare("UPDATE users SET password_hash = ?2 WHERE id = ?1").bind(1, id).bind(2, hash).run();
  // No changed row means no user with that id; this returns before commit.
  if (db.changes() == 0) return http::error_reply(404, "USER_NOT_FOUND");
  // Deleting every session of the user signs them out everywhere; the deleted row count is
  // answered as sessionsEnded.
  db.prepare("DELETE FROM sessions WHERE user_id = ?1").bind(1, id).run();
  std::int64_t ended = db.changes();
  tx.commit();
  return http::json_reply(200, {{"ok", true}, {"sessionsEnded", ended}});
}

}  // namespace

void register_admin_password_routes(http::Router& router, ApiContext& ctx) {
  router.get("/admin/users/passwords", admin_route(ctx, Body::None, list));
  router.patch("/admin/users/:id/password", admin_route(ctx, Body::JsonObject, change));
}

}  // namespace crmapi::api
