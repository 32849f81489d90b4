// Credential store over the Secret Service (libsecret). Every call carries a cancellable that a
// watchdog cancels after a few seconds, so a keyring prompt or a hung daemon never blocks a caller.

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/credential_store.h"

namespace kcrm::platform {

namespace {

// The limit for each Secret Service call; a call still waiting after this time is cancelled
// through its cancellable.
constexpr std::chrono::seconds kCallTimeout{5};

const SecretSchema* credential_schema() {
  // An item is identified by the service and account attributes. DONT_MATCH_NAME also matches
  // items stored under another schema name with the same attributes. The null entry ends the
  // attribute list.
  static const SecretSchema schema = {
      "org.freedesktop.Secret.Generic",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Deleter that unrefs a GObject and skips a null handle.
struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;

// A cancellable that is cancelled when the timeout passes before the object is destroyed.
class TimedCancellable {
 public:
  TimedCancellable() : cancellable_(g_cancellable_new()) {
    // The wait only sleeps in a way that can be interrupted. Its predicate is never true, so it
    // ends either at the timeout or when a stop is requested.
    watchdog_ = std::jthread([this](std::stop_token stop) {
      std::mutex mutex;
      std::unique_lock lock(mutex);
      std::condition_variable_any wake;
      // A false return with no stop request means the whole timeout passed, so the pending call is
      // cancelled. A stop requested during destruction skips the cancel.
      if (!wake.wait_for(lock, stop, kCallTimeout, [] { return false; }) && !stop.stop_requested()) {
        g_cancellable_cancel(cancellable_);
      }
    });
  }
  ~TimedCancellable() {
    // Stopping and joining the thread before the unref means the watchdog cannot touch the
    // cancellable after it is released.
    watchdog_.request_stop();
    watchdog_.join();
    g_object_unref(cancellable_);
  }
  TimedCancellable(const TimedCancellable&) = delete;
  TimedCancellable& operator=(const TimedCancellable&) = delete;

  GCancellable* get() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
  std::jthread watchdog_;
};

std::string take_message(GError* error, const char* fallback) {
  // The message is copied before the error is freed; a null error gives the fallback text.
  std::string message = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return message;
}

class AttributeTable {
 public:
  AttributeTable(const std::string& service, const std::string& account)
      : table_(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table_, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(table_, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  }
  ~AttributeTable() { g_hash_table_unref(table_); }
  AttributeTable(const AttributeTable&) = delete;
  AttributeTable& operator=(const AttributeTable&) = delete;
  GHashTable* get() const { return table_; }

 private:
  GHashTable* table_;
};

class SecretServiceEntry : public CredentialEntry {
 public:
  SecretServiceEntry(ServicePtr service, std::string service_name, std::string account)
      : service_(std::move(service)), service_name_(std::move(service_name)), account_(std::move(account)) {}

  Result<std::optional<std::string>> read() override {
    TimedCancellable cancel;
    AttributeTable attributes(service_name_, account_);
    GError* error = nullptr;
    // Blocks until the lookup returns or the watchdog cancels it; a cancelled call comes back with
    // a GError.
    SecretValue* value = secret_service_lookup_sync(service_.get(), credential_schema(), attributes.get(),
                                                    cancel.get(), &error);
    if (error) return fail(take_message(error, "secret lookup failed"));
    // No error and no value means nothing is stored under these attributes.
    if (!value) return std::optional<std::string>{};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // Copies exactly `length` bytes, so a secret with embedded zero bytes is kept whole; the value
    // is released right after.
    std::string secret(bytes, length);
    secret_value_unref(value);
    return std::optional<std::string>{std::move(secret)};
  }

  Result<void> write(std::string_view secret) override {
    TimedCancellable cancel;
    AttributeTable attributes(service_name_, account_);
    const std::string text(secret);
    SecretValue* value = secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain");
    // The item label is the service and the account joined by a space.
    const std::string label = service_name_ + " " + account_;
    GError* error = nullptr;
    const gboolean stored = secret_service_store_sync(service_.get(), credential_schema(), attributes.get(),
                                                      SECRET_COLLECTION_DEFAULT, label.c_str(), value, cancel.get(),
                                                      &error);
    secret_value_unref(value);
    // A false return or a set error both count as failure; take_message supplies fallback text
    // when there is no GError.
    if (!stored || error) return fail(take_message(error, "secret store failed"));
    return {};
  }

  Result<void> remove() override {
    TimedCancellable cancel;
    AttributeTable attributes(service_name_, account_);
    GError* error = nullptr;
    // The boolean result, which says whether anything was deleted, is ignored, so clearing an
    // absent secret succeeds.
    secret_service_clear_sync(service_.get(), credential_schema(), attributes.get(), cancel.get(), &error);
    if (error) return fail(take_message(error, "secret delete failed"));
    return {};
  }

 private:
  ServicePtr service_;
  std::string service_name_;
  std::string account_;
};

class SecretServiceStore : public CredentialStore {
 public:
  Result<std::unique_ptr<CredentialEntry>> open(std::string_view service, std::string_view account) override {
    // Connecting to the daemon has the same time limit as every other call.
    TimedCancellable cancel;
    GError* error = nullptr;
    // Each opened entry owns its own reference to the service, with a session opened in this same
    // call; the reference is released when the entry is destroyed.
    ServicePtr handle(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancel.get(), &error));
    if (error || !handle) return fail(take_message(error, "secret service unavailable"));
    return std::unique_ptr<CredentialEntry>(
        std::make_unique<SecretServiceEntry>(std::move(handle), std::string(service), std::string(account)));
  }
};

}  // namespace

std::unique_ptr<CredentialStore> make_system_credential_store() { return std::make_unique<SecretServiceStore>(); }

}  // namespace kcrm::platform
