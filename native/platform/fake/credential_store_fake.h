#pragma once

#include <array>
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

  // From now on `operation` fails (fail_on) or works again (recover).
  void fail_on(StoreOperation operation) { failing_[index(operation)] = true; }
  void recover(StoreOperation operation) { failing_[index(operation)] = false; }
  bool failing(StoreOperation operation) const { return failing_[index(operation)]; }

  // Direct access for tests, bypassing the failure switches.
  std::optional<std::string> secret(std::string_view service, std::string_view account) const;
  void set_secret(std::string_view service, std::string_view account, std::string_view secret);

  int write_count() const { return writes_; }

 private:
  friend class FakeCredentialEntry;
  static std::size_t index(StoreOperation operation) { return static_cast<std::size_t>(operation); }
  using Key = std::pair<std::string, std::string>;

  mutable std::mutex mutex_;
  std::map<Key, std::string> secrets_;
  std::array<std::atomic<bool>, 4> failing_{};
  std::atomic<int> writes_{0};
};

}  // namespace kcrm::platform
