/*
 * An in-memory credential store whose entries all read and write one shared map keyed by (service,
 * account), guarded by the store's mutex. Each entry operation first checks its failure switch and
 * returns before touching the map, so a forced failure leaves the secrets unchanged. Tests can
 * still inspect or seed the map directly through secret and set_secret.
 */
#include "platform/fake/credential_store_fake.h"

namespace kcrm::platform {

class FakeCredentialEntry : public CredentialEntry {
 public:
  // The entry holds a reference to its store, so the store must outlive every entry it opened.
  FakeCredentialEntry(FakeCredentialStore& store, FakeCredentialStore::Key key) : store_(store), key_(std::move(key)) {}

  Result<std::optional<std::string>> read() override {
    if (store_.failing(StoreOperation::Read)) return fail("fake store: read failed");
    std::lock_guard lock(store_.mutex_);
    const auto it = store_.secrets_.find(key_);
    // A missing key gives an empty optional, not an error.
    if (it == store_.secrets_.end()) return std::optional<std::string>{};
    return std::optional<std::string>{it->second};
  }

  Result<void> write(std::string_view secret) override {
    if (store_.failing(StoreOperation::Write)) return fail("fake store: write failed");
    std::lock_guard lock(store_.mutex_);
    store_.secrets_[key_] = std::string(secret);
    // Only successful writes are counted; a forced write failure returns before this line.
    ++store_.writes_;
    return {};
  }

  Result<void> remove() override {
    if (store_.failing(StoreOperation::Remove)) return fail("fake store: delete failed");
    std::lock_guard lock(store_.mutex_);
    // Erasing an absent key does nothing, so removing a credential that is not stored succeeds.
    store_.secrets_.erase(key_);
    return {};
  }

 private:
  FakeCredentialStore& store_;
  FakeCredentialStore::Key key_;
};

Result<std::unique_ptr<CredentialEntry>> FakeCredentialStore::open(std::string_view service,
                                                                   std::string_view account) {
  // Opening checks only the switch; no map entry exists until a write.
  if (failing(StoreOperation::Open)) return fail("fake store: unavailable");
  return std::unique_ptr<CredentialEntry>(
      std::make_unique<FakeCredentialEntry>(*this, Key{std::string(service), std::string(account)}));
}

std::optional<std::string> FakeCredentialStore::secret(std::string_view service, std::string_view account) const {
  std::lock_guard lock(mutex_);
  const auto it = secrets_.find(Key{std::string(service), std::string(account)});
  if (it == secrets_.end()) return std::nullopt;
  return it->second;
}

void FakeCredentialStore::set_secret(std::string_view service, std::string_view account, std::string_view secret) {
  std::lock_guard lock(mutex_);
  secrets_[Key{std::string(service), std::string(account)}] = std::string(secret);
}

}  // namespace kcrm::platform
