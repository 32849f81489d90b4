/*
 * Resolves who sent a request in stages. token_of takes a token from the Authorization header or a
 * cookie. session_user then finds its hash with an active user and enforces the idle limit.
 * require_user and require_station turn a failure into a ready reply, the latter gating on the
 * station found by membership_of. A session lookup may also update or delete its row.
 */
#include "http/auth.h"

#include <algorithm>

#include "core/crypto.h"
#include "core/phone.h"
#include "core/time.h"

namespace crmapi::http {

namespace {

// last_seen_at is written at most this often, so that a busy client does not turn every read into a
// write; never less often than a quarter of the idle limit, so that a session in use never looks idle.
constexpr std::int64_t kTouchIntervalMs = 60'000;

// Example: a 30-minute limit gives min(60000, 450000) = 60000; a 2-minute limit gives 30000.
std::int64_t touch_interval_ms(std::int64_t idle_ms) { return std::min(kTouchIntervalMs, idle_ms / 4); }

// Returns the first `name=` pair of one Cookie header. Pairs split on ';' and lose leading spaces
// only; values are not decoded, and `name=` alone yields an empty string.
std::optional<std::string> cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    std::size_t semi = header.find(';');
    std::string_view pair = header.substr(0, semi);
    header = semi == std::string_view::npos ? std::string_view{} : header.substr(semi + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
  }
  return std::nullopt;
}

}  // namespace

Auth::Auth(std::chrono::minutes idle_limit) : idle_limit_(idle_limit) {}

std::optional<std::string> Auth::token_of(const Request& request) {
  std::string_view authorization = request.header("authorization");
  constexpr std::string_view kBearer = "Bearer ";
  // A Bearer header settles the matter: if its token breaks the rule, cookies are not tried.
  if (authorization.size() > kBearer.size() && authorization.substr(0, kBearer.size()) == kBearer) {
    std::string_view token = authorization.substr(kBearer.size());
    if (core::is_valid_session_token(token)) return std::string(token);
    return std::nullopt;
  }
  // Each Cookie header is tried in turn until one yields a token that obeys the rule.
  for (const auto& [name, value] : request.headers) {
    if (name != "cookie") continue;
    if (auto token = cookie_value(value, kSessionCookie); token && core::is_valid_session_token(*token)) return token;
  }
  return std::nullopt;
}

std::optional<SessionUser> Auth::session_user(const Request& request, store::Connection& connection) const {
  auto token = token_of(request);
  if (!token) return std::nullopt;
  // Only the token's hash goes into the query.
  std::string hash = core::sha256_hex(*token);
  auto query = connection.prepare(
      "SELECT u.id, u.phone, u.name, u.role, s.last_seen_at FROM sessions s JOIN users u ON u.id = s.user_id "
      "WHERE s.token_hash = ?1 AND u.active = 1");
  query.bind(1, hash);
  if (!query.step()) return std::nullopt;
  SessionUser user{query.text(0), query.text(1), query.text(2), query.text(3), hash};
  std::int64_t last_seen = query.integer(4);
  query.run();

  std::int64_t now = core::now_ms();
  std::int64_t idle_ms = std::chrono::duration_cast<std::chrono::milliseconds>(idle_limit_).count();
  // An expired session is deleted the first time it is seen; idle time exactly equal to the limit
  // still passes.
  if (now - last_seen > idle_ms) {
    connection.prepare("DELETE FROM sessions WHERE token_hash = ?1").bind(1, hash).run();
    return std::nullopt;
  }
  // With a 30-minute limit, a request 45 s after the last write writes nothing; one 61 s after
  // sets last_seen_at to now.
  if (now - last_seen > touch_interval_ms(idle_ms)) {
    connection.prepare("UPDATE sessions SET last_seen_at = ?2 WHERE token_hash = ?1").bind(1, hash).bind(2, now).run();
  }
  return user;
}

kcrm::Result<SessionUser, Response> Auth::require_user(const Request& request, store::Connection& connection) const {
  auto user = session_user(request, connection);
  if (!user) return kcrm::Failure<Response>{error_reply(401, "NOT_AUTHENTICATED")};
  return std::move(*user);
}

// SERVICE users own a station through owner_user_id and get no staff id. CLIENT users take their
// earliest active staff row, ordered by created_at and then id. Any other role gets nothing.
std::optional<StationMembership> Auth::membership_of(const SessionUser& user, store::Connection& connection) {
  if (user.role == "SERVICE") {
    auto query = connection.prepare("SELECT id, name, crm_status FROM stations WHERE owner_user_id = ?1");
    query.bind(1, user.id);
    if (!query.step()) return std::nullopt;
    StationMembership out{query.text(0), query.text(1), query.text(2), "OWNER", std::nullopt, std::nullopt};
    query.run();
    return out;
  }
  if (user.role == "CLIENT") {
    auto query = connection.prepare(
        "SELECT st.id, st.name, st.crm_status, sm.role, sm.id, sm.master_resource_id "
        "FROM staff_members sm JOIN stations st ON st.id = sm.station_id "
        "WHERE sm.user_id = ?1 AND sm.active = 1 ORDER BY sm.created_at, sm.id LIMIT 1");
    query.bind(1, user.id);
    if (!query.step()) return std::nullopt;
    StationMembership out{query.text(0), query.text(1), query.text(2), query.text(3), query.text(4),
                          query.opt_text(5)};
    query.run();
    return out;
  }
  return std::nullopt;
}

kcrm::Result<StationScope, Response> Auth::require_station(const Request& request,
                                                           store::Connection& connection) const {
  auto user = require_user(request, connection);
  if (!user) return kcrm::Failure<Response>{user.error()};
  auto membership = membership_of(*user, connection);
  // A user without a station fails before any status is read; any status other than SUSPENDED or
  // APPROVED, such as PENDING, gives CRM_NOT_APPROVED.
  if (!membership) return kcrm::Failure<Response>{error_reply(403, "NO_STATION_ACCESS")};
  if (membership->crm_status == "SUSPENDED") return kcrm::Failure<Response>{error_reply(403, "CRM_SUSPENDED")};
  if (membership->crm_status != "APPROVED") return kcrm::Failure<Response>{error_reply(403, "CRM_NOT_APPROVED")};
  return StationScope{std::move(*user),
                      std::move(membership->station_id),
                      std::move(membership->station_name),
                      std::move(membership->staff_role),
                      std::move(membership->staff_id),
                      std::move(membership->master_resource_id)};
}

}  // namespace crmapi::http
