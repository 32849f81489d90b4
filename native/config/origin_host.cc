/*
 * Splits an https origin into host and port, rejecting any other scheme and any path, query,
 * fragment, user info, backslash or space.
 */
#include "config/origin_host.h"

#include <charconv>

namespace kcrm::config {

Result<OriginHost> origin_host(std::string_view origin) {
  constexpr std::string_view kScheme = "https://";
  if (!origin.starts_with(kScheme)) return fail("not an https origin");
  std::string_view rest = origin.substr(kScheme.size());
  if (rest.find_first_of("/?#@\\ ") != std::string_view::npos) return fail("an origin has no path or user");

  OriginHost parsed;
  std::string_view port_text;
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    // close == 1 is "[]", an empty address.
    if (close == std::string_view::npos || close == 1) return fail("unclosed IPv6 address");
    parsed.host = std::string(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return fail("text after the IPv6 address");
    if (!rest.empty()) port_text = rest.substr(1);
  } else {
    const auto colon = rest.find(':');
    // Without brackets the host ends at the first colon, so "h:1:2" leaves "1:2" as port text,
    // which fails below.
    parsed.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) port_text = rest.substr(colon + 1);
  }
  if (parsed.host.empty()) return fail("no host");
  if (!port_text.empty() || rest.ends_with(':')) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    // The end check refuses "8443x"; zero and anything above 65535 are refused too.
    if (ec != std::errc{} || end != port_text.data() + port_text.size() || value == 0 || value > 65535) {
      return fail("bad port");
    }
    parsed.port = static_cast<std::uint16_t>(value);
  }
  return parsed;
}

}  // namespace kcrm::config
