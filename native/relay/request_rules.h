#pragma once

#include <cstddef>
#include <string_view>

#include "base/result.h"

namespace kcrm::relay {

inline constexpr std::size_t kRequestPayloadLimit = 12582912;  // 12 MiB
inline constexpr std::size_t kResponseBodyLimit = 25165824;    // 24 MiB
inline constexpr std::size_t kMaxPathLength = 4095;

// The method must be an HTTP token and one of GET, POST, PUT, PATCH, DELETE, HEAD (exact case).
Result<void> check_method(std::string_view method);

// A path appended to the CRM API origin: starts with "/" (not "//"), holds no "\", "://", "#",
// "..", no control characters (U+0000-U+001F, U+007F-U+009F), at most 4095 bytes.
bool is_valid_path(std::string_view path);

// Visible ASCII (0x20-0x7E) and horizontal tab only.
bool is_visible_ascii(std::string_view text);

// A value that can be sent in a header: no control characters other than horizontal tab.
bool is_valid_header_value(std::string_view value);

// type "/" subtype, each an HTTP token, optionally followed by ";" parameters (token=token or
// token=quoted-string).
bool is_valid_media_type(std::string_view text);

}  // namespace kcrm::relay
