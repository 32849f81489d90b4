#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kcrm::config {

// The host name (IPv6 addresses without brackets) and port of an https origin.
struct OriginHost {
  std::string host;
  std::uint16_t port = 443;
};

// Reads "https://host[:port]" with nothing after it; anything else fails.
Result<OriginHost> origin_host(std::string_view origin);

}  // namespace kcrm::config
