#pragma once

#include <string_view>

namespace kcrm::vault {

inline constexpr std::size_t kMaxTokenLength = 1023;

// 1 to 1023 bytes, each an ASCII letter, digit, or one of "%", "-", ".", "_", "~".
bool is_valid_session_token(std::string_view token);

}  // namespace kcrm::vault
