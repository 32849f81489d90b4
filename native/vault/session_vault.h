#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/credential_store.h"

namespace kcrm::vault {

inline constexpr std::string_view kAccount = "session";

inline constexpr std::string_view kStoreUnavailable = "Недоступно защищённое хранилище Windows";
inline constexpr std::string_view kWriteFailed = "Не удалось сохранить сеанс в Windows";
inline constexpr std::string_view kReadBackFailed = "Не удалось прочитать сохранённый сеанс Windows";

// The one session credential (service = application identifier, account "session"). Every
// operation opens the entry anew; the token is never kept in memory.
class SessionVault {
 public:
  SessionVault(platform::CredentialStore& store, std::string service) : store_(store), service_(std::move(service)) {}

  // The stored token for attaching to a request; any failure or an empty vault is silent.
  std::optional<std::string> token_for_request() const;
  // Stores `token`, replacing the previous one. Errors are the user-facing texts above.
  Result<void> store(std::string_view token) const;
  // Reads the token back after a store; finding none is an error.
  Result<std::string> read_back() const;
  // Deletes the token; every failure is ignored.
  void clear() const;

 private:
  platform::CredentialStore& store_;
  std::string service_;
};

}  // namespace kcrm::vault
