#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kcrm::update {

// Standard Base64 with "=" padding, strict: any other character, missing padding or trailing
// text makes the decode fail.
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text);
std::string base64_encode(std::span<const unsigned char> bytes);

}  // namespace kcrm::update
