#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kcrm {

// Standard Base64 (A-Z a-z 0-9 + /) with "=" padding.
std::string encode_base64(std::string_view bytes);

// Decodes standard Base64 with canonical "=" padding only: no line breaks, spaces, URL-safe
// characters, missing padding or stray bits after the last byte.
std::optional<std::string> decode_base64_strict(std::string_view text);

}  // namespace kcrm
