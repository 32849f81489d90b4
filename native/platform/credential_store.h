#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kcrm::platform {

// One opened credential (service + account). Errors carry the store's own text, which is never
// shown to the user as it is.
class CredentialEntry {
 public:
  virtual ~CredentialEntry() = default;
  // The stored secret, or nullopt when nothing is stored.
  virtual Result<std::optional<std::string>> read() = 0;
  // Stores `secret`, replacing any previous one.
  virtual Result<void> write(std::string_view secret) = 0;
  // Deletes the credential; deleting when nothing is stored succeeds.
  virtual Result<void> remove() = 0;
};

// The system's credential store. Thread-safe; every operation is one call into the store.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual Result<std::unique_ptr<CredentialEntry>> open(std::string_view service, std::string_view account) = 0;
};

// The credential store of this platform (Secret Service on Linux).
std::unique_ptr<CredentialStore> make_system_credential_store();

}  // namespace kcrm::platform
