// Password sign-in, the session check and sign-out.
#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "core/crypto.h"
#include "core/phone.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

json user_json(const http::SessionUser& user) {
  return {{"id", user.id}, {"role", user.role}, {"name", user.name}, {"phone", user.phone}};
}

// Max-Age is in seconds, so the idle minutes are multiplied by 60: a 30-minute idle window gives
// Max-Age=1800.
std::string session_cookie(const std::string& token, std::chrono::minutes idle) {
  return std::string(http::kSessionCookie) + "=" + token + "; Path=/; Max-Age=" + std::to_string(idle.count() * 60) +
         "; HttpOnly; Secure; SameSite=Lax";
}

// Same attributes as the session cookie with an empty value and Max-Age=0, so the browser discards
// it.
std::string deleting_cookie() {
  return std::string(http::kSessionCookie) + "=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Lax";
}

http::Response login(ApiContext& ctx, http::Request& req) {
  auto body = http::parse_json_object(req);
  if (!body) return body.error();
  const json& object = *body;
  auto phone_it = object.find("phone");
  auto password_it = object.find("password");
  if (phone_it == object.end() || !phone_it->is_string() || password_it == object.end() ||
      !password_it->is_string()) {
    return http::error_reply(400, "VALIDATION_ERROR", "phone and password must be text");
  }
  const auto& raw_phone = phone_it->get_ref<const std::string&>();
  const auto& password = password_it->get_ref<const std::string&>();
  // Oversized input is refused as plain invalid credentials before the limiter or any hashing
  // runs.
  if (raw_phone.size() > 64 || password.size() > 1024) return http::error_reply(401, "INVALID_CREDENTIALS");

  // The normalised phone, or the raw text when it cannot be normalised, is both the limiter key
  // and the lookup value.
  std::string phone = core::normalise_phone(raw_phone).value_or(raw_phone);
  // Counted before the password is checked, so that concurrent guesses cannot pass a limit together.
  if (auto wait = ctx.limiter().begin(phone, req.remote_address)) {
    http::Response refused =
        http::error_reply(429, "RATE_LIMITED", "Too many failed sign-in attempts; try again later");
    // Rounds the wait up to whole seconds: 1500 ms gives 2, 1000 ms gives 1.
    refused.headers.emplace_back("Retry-After", std::to_string((wait->count() + 999) / 1000));
    return refused;
  }

  auto lease = ctx.db().lease();
  std::optional<http::SessionUser> user;
  // With no matching user the decoy hash is verified instead, and user.has_value() is tested after
  // verify_password, so an unknown phone costs the same hashing as a wrong password.
  std::string hash = ctx.decoy_hash();
  {
    auto query = lease->prepare("SELECT id, phone, name, role, password_hash FROM users WHERE phone = ?1 AND active = 1");
    query.bind(1, phone);
    if (query.step()) {
      user = http::SessionUser{query.text(0), query.text(1), query.text(2), query.text(3), {}};
      hash = query.text(4);
    }
    query.run();
  }
  bool verified = core::verify_password(hash, password) && user.has_value();
  if (!verified) return http::error_reply(401, "INVALID_CREDENTIALS");
  // Only a successful sign-in reports back to the limiter; a failed one stays counted from begin.
  ctx.limiter().succeeded(phone, req.remote_address);

  // The raw token goes only into the cookie; the table stores its SHA-256 hex, which is also what
  // logout matches.
  std::string token = core::new_session_token();
  std::int64_t now = core::now_ms();
  std::int64_t idle_ms = std::chrono::duration_cast<std::chrono::milliseconds>(ctx.settings().session_idle).count();
  // Each sign-in sweeps every user's sessions that have been idle longer than the idle window.
  lease->prepare("DELETE FROM sessions WHERE last_seen_at < ?1").bind(1, now - idle_ms).run();
  // An absent x-client header gives an empty kind; longer values are cut to 32 characters.
  std::string client_kind(req.header("x-client").substr(0, 32));
  lease
      ->prepare(
          "INSERT INTO sessions (token_hash, user_id, created_at, last_seen_at, client_kind, address) "
          "VALUES (?1, ?2, ?3, ?3, ?4, ?5)")
      .bind(1, core::sha256_hex(token))
      .bind(2, user->id)
      .bind(3, now)
      .bind(4, client_kind)
      .bind(5, req.remote_address)
      .run();

  http::Response response = http::json_reply(200, {{"ok", true}, {"user", user_json(*user)}});
  response.headers.emplace_back("Set-Cookie", session_cookie(token, ctx.settings().session_idle));
  return response;
}

http::Response session(ApiContext& ctx, http::Request& req) {
  auto lease = ctx.db().lease();
  auto user = ctx.auth().session_user(req, *lease);
  // No session is a normal 200 answer with authenticated false, not a 401.
  if (!user) return http::json_reply(200, {{"authenticated", false}, {"user", nullptr}});
  return http::json_reply(200, {{"authenticated", true}, {"user", user_json(*user)}});
}

http::Response logout(ApiContext& ctx, http::Request& req) {
  // Without a session cookie nothing is deleted, yet the reply still succeeds and clears the
  // cookie.
  if (auto token = http::Auth::token_of(req)) {
    auto lease = ctx.db().lease();
    lease->prepare("DELETE FROM sessions WHERE token_hash = ?1").bind(1, core::sha256_hex(*token)).run();
  }
  http::Response response = http::json_reply(200, {{"ok", true}});
  response.headers.emplace_back("Set-Cookie", deleting_cookie());
  return response;
}

}  // namespace

void register_auth_routes(http::Router& router, ApiContext& ctx) {
  router.post("/auth/password/login", [&ctx](http::Request& req) { return login(ctx, req); });
  router.get("/auth/session", [&ctx](http::Request& req) { return session(ctx, req); });
  router.post("/auth/logout", [&ctx](http::Request& req) { return logout(ctx, req); });
}

}  // namespace crmapi::api
