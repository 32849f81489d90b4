/*
 * Each SessionVault operation opens the credential entry for the service and the fixed account
 * again, then reads, writes or removes through it. The operations differ in how they report
 * failure: silently, as user-facing texts, or not at all.
 */
#include "vault/session_vault.h"

namespace kcrm::vault {

std::optional<std::string> SessionVault::token_for_request() const {
  auto entry = store_.open(service_, kAccount);
  if (!entry) return std::nullopt;
  auto token = (*entry)->read();
  if (!token) return std::nullopt;
  return std::move(*token);
}

Result<void> SessionVault::store(std::string_view token) const {
  auto entry = store_.open(service_, kAccount);
  if (!entry) return fail(std::string(kStoreUnavailable));
  if (!(*entry)->write(token)) return fail(std::string(kWriteFailed));
  return {};
}

Result<std::string> SessionVault::read_back() const {
  auto entry = store_.open(service_, kAccount);
  if (!entry) return fail(std::string(kStoreUnavailable));
  auto token = (*entry)->read();
  // read gives a nested optional, and both a failed read and an empty entry count as a failed
  // read-back.
  if (!token || !token->has_value()) return fail(std::string(kReadBackFailed));
  return std::move(**token);
}

void SessionVault::clear() const {
  auto entry = store_.open(service_, kAccount);
  if (!entry) return;
  (void)(*entry)->remove();
}

}  // namespace kcrm::vault
