#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace crmapi::api::telephony {

// The exchange signs "<timestamp>.<raw body>" with HMAC-SHA256 under the station's secret and sends
// "sha256=<hex>" in x-kalderovin-signature beside the Unix seconds in x-kalderovin-timestamp.
inline constexpr std::string_view kTimestampHeader = "x-kalderovin-timestamp";
inline constexpr std::string_view kSignatureHeader = "x-kalderovin-signature";
// Clock difference accepted either way, in seconds.
inline constexpr std::int64_t kClockSkewSeconds = 300;

std::string sign(std::string_view secret, std::string_view timestamp, std::string_view body);

// Compares in constant time (for equal lengths) before anything of the body is read.
bool signature_matches(std::string_view secret, std::string_view timestamp, std::string_view body,
                       std::string_view header);

// A fresh signing secret: 32 random bytes in hex.
std::string new_secret();

}  // namespace crmapi::api::telephony
