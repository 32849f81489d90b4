#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "http/message.h"
#include "store/db.h"

namespace crmapi::http {

inline constexpr std::string_view kSessionCookie = "kalderovin_session";

struct SessionUser {
  std::string id;
  std::string phone;
  std::string name;
  std::string role;  // SERVICE, CLIENT or ADMIN
  std::string token_hash;
};

// The caller's place in a station: its owner, or an invited employee.
struct StationScope {
  SessionUser user;
  std::string station_id;
  std::string station_name;
  std::string staff_role;  // "OWNER" for the station's own account, else the staff role
  std::optional<std::string> staff_id;
  std::optional<std::string> master_resource_id;
};

// Where a user stands with a station, whatever the station's CRM access state.
struct StationMembership {
  std::string station_id;
  std::string station_name;
  std::string crm_status;  // PENDING, APPROVED, SUSPENDED
  std::string staff_role;
  std::optional<std::string> staff_id;
  std::optional<std::string> master_resource_id;
};

// The session check and the station scope that every protected route uses the same way.
class Auth {
 public:
  explicit Auth(std::chrono::minutes idle_limit);

  // The token from "Authorization: Bearer", else from the session cookie; only one that obeys the
  // session token rule.
  static std::optional<std::string> token_of(const Request& request);

  // The signed-in user, or nothing (no token, unknown, idle too long: an expired session is deleted).
  std::optional<SessionUser> session_user(const Request& request, store::Connection& connection) const;
  // 401 NOT_AUTHENTICATED without a valid session.
  kcrm::Result<SessionUser, Response> require_user(const Request& request, store::Connection& connection) const;
  // 401 without a session; 403 without a role in an approved station.
  kcrm::Result<StationScope, Response> require_station(const Request& request, store::Connection& connection) const;

  static std::optional<StationMembership> membership_of(const SessionUser& user, store::Connection& connection);

  std::chrono::minutes idle_limit() const { return idle_limit_; }

 private:
  std::chrono::minutes idle_limit_;
};

}  // namespace crmapi::http
