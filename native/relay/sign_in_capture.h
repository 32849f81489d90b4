#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kcrm::relay {

inline constexpr std::string_view kSessionCookieName = "kalderovin_session";

// The first valid session token among `Set-Cookie` values, in the order received.
std::optional<std::string> session_token_from_cookies(const std::vector<std::string>& set_cookie_values);

// The `X-Desktop-Session` value when it is visible ASCII and a valid token as it is.
std::optional<std::string> session_token_from_header(std::optional<std::string_view> header_value);

}  // namespace kcrm::relay
