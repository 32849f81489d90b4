#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "relay/api_types.h"
#include "net/cancellation.h"
#include "net/trust_store.h"
#include "vault/session_vault.h"

namespace kcrm::relay {

struct RelaySettings {
  std::string crm_api_origin;  // "https://host[:port]", no trailing "/"
  std::string web_crm_origin;  // sent as Origin
  std::string extra_ca_pem;    // trusted next to the public roots; empty for public roots only
  std::string public_roots_file = net::default_public_roots_file();
};

// crm_api_request: validates one call, sends it to the CRM API with the desktop headers and the
// stored session token, captures the session of a sign-in, and answers the whole response with
// its body in Base64. Stateless between calls and safe to call from any number of threads.
class Relay {
 public:
  // `cancellation`, when given, aborts the calls in flight (the process is ending).
  Relay(RelaySettings settings, const vault::SessionVault& vault, const net::Cancellation* cancellation = nullptr);

  Result<ApiResponse> handle(const ApiRequest& request) const;

 private:
  RelaySettings settings_;
  const vault::SessionVault& vault_;
  // Loaded on the first call, shared by the clients of every call after it.
  std::shared_ptr<const net::TrustStore> trust_;
  const net::Cancellation* cancellation_;
};

}  // namespace kcrm::relay
