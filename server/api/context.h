#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "api/login_limiter.h"
#include "http/auth.h"
#include "store/db.h"

namespace crmapi::api {

struct ApiSettings {
  std::chrono::minutes session_idle{14 * 24 * 60};
  LoginLimits login_limits;
  std::optional<std::filesystem::path> uploads_dir;
  std::optional<std::filesystem::path> updates_dir;
};

// What every business area's routes share: the database, the session check and station scope, and
// the sign-in limiter. Lives as long as the server.
class ApiContext {
 public:
  ApiContext(store::Database& db, ApiSettings settings);

  store::Database& db() { return db_; }
  const http::Auth& auth() const { return auth_; }
  LoginLimiter& limiter() { return limiter_; }
  const ApiSettings& settings() const { return settings_; }
  // A hash that sign-in checks when the phone is unknown, so both refusals cost the same time.
  const std::string& decoy_hash() const { return decoy_hash_; }

 private:
  store::Database& db_;
  ApiSettings settings_;
  http::Auth auth_;
  LoginLimiter limiter_;
  std::string decoy_hash_;
};

}  // namespace crmapi::api
