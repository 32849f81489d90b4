#pragma once

#include <memory>
#include <string>

#include "base/result.h"

namespace kcrm::net {

// Where the trusted roots of CRM API connections come from.
struct TrustSources {
  std::string public_roots_file;  // PEM bundle of the publicly trusted roots
  std::string extra_ca_pem;       // trusted next to them; empty for public roots only
};

// The PEM bundle of public roots that libcurl was built to trust (OpenSSL's default file when it
// names none).
std::string default_public_roots_file();

// The trusted roots, loaded once on first use into one certificate store that every connection's
// TLS context shares read-only (up-referenced, never copied or changed after loading). Thread-safe.
class TrustStore {
 public:
  explicit TrustStore(TrustSources sources);
  ~TrustStore();
  TrustStore(const TrustStore&) = delete;
  TrustStore& operator=(const TrustStore&) = delete;

  // Makes the libcurl handle `curl` (a CURL*) verify against this store instead of loading roots
  // itself. The store must outlive the handle's transfers. A store whose roots failed to load
  // fails every TLS handshake of the handle.
  Result<void> attach(void* curl) const;

 private:
  struct Loaded;
  const Loaded& loaded() const;

  TrustSources sources_;
  std::unique_ptr<Loaded> loaded_;
};

}  // namespace kcrm::net
