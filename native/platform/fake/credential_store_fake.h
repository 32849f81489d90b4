#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "platform/credential_store.h"

namespace kcrm::platform {

enum class StoreOperation { Open, Read, Write, Remove };

// In-memory credential store whose operations can be told to fail.
class FakeCredentialStore : public CredentialStore {
 public:
  Result<std::unique_ptr<CredentialEntry>> open(std::string_view service, std::string_view account) override;

  void set_failing(StoreOperation operation, bool failing);
  bool failing(StoreOperation operation) const;

  // Direct access for tests, bypassing the failure switches.
  std::optional<std::string> secret(std::string_view service, std::string_view account) const;
  void set_secret(std::string_view service, std::string_view account, std::string_view secret);

  int write_count() const { return writes_; }

 private:
  friend class FakeCredentialEntry;
  using Key = std::pair<std::string, std::string>;

  mutable std::mutex mutex_;
  std::map<Key, std::string> secrets_;
  std::atomic<bool> fail_open_{false}, fail_read_{false}, fail_write_{false}, fail_remove_{false};
  std::atomic<int> writes_{0};
};

}  // namespace kcrm::platform
