#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace crmapi::core {

// Normalises a Russian phone number to "+7XXXXXXXXXX": 10 digits, or 11 digits starting with 7 or 8,
// with any spaces, brackets, dashes and a leading "+" around them. Anything else gives nothing.
std::optional<std::string> normalise_phone(std::string_view text);

// The session token rule: 1 to 1023 bytes of ASCII letters, digits and "%", "-", ".", "_", "~".
bool is_valid_session_token(std::string_view token);

}  // namespace crmapi::core
