#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "net/cancellation.h"

namespace kcrm::update {

struct HttpsResponse {
  long status = 0;
  std::string body;
};

struct HttpsGet {
  std::string url;
  std::string accept;
  std::size_t max_bytes = 0;             // larger answers fail
  std::chrono::seconds total_timeout{0};  // 0: bounded only by the stall limit
};

// Whether `url` is an absolute https URL with a host.
bool is_https_url(std::string_view url);

// GET over https only (redirects too), with verified TLS against the system roots plus an optional
// extra CA. Errors are for the caller to translate; they are never shown as they are.
class HttpsClient {
 public:
  // `extra_ca_pem` may be empty; otherwise it must hold at least one PEM certificate.
  // `cancellation`, when given, aborts the transfers in flight (the process is ending).
  static Result<HttpsClient> create(std::string user_agent, std::string extra_ca_pem,
                                    const net::Cancellation* cancellation = nullptr);

  Result<HttpsResponse> get(const HttpsGet& request) const;

 private:
  HttpsClient(std::string user_agent, std::string extra_ca_pem, const net::Cancellation* cancellation)
      : user_agent_(std::move(user_agent)), extra_ca_pem_(std::move(extra_ca_pem)), cancellation_(cancellation) {}

  std::string user_agent_;
  std::string extra_ca_pem_;
  const net::Cancellation* cancellation_;
};

}  // namespace kcrm::update
