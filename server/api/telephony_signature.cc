/*
 * Computes and checks, with libsodium, the HMAC-SHA256 signatures that come with webhook
 * deliveries, and makes new signing secrets. sign and signature_matches share one MAC over the
 * timestamp, a dot and the raw body, and both use lowercase hex.
 */
#include "api/telephony_signature.h"

#include <sodium.h>

#include <array>

namespace crmapi::api::telephony {

namespace {

// Streams the three pieces into one HMAC state, so "<timestamp>.<body>" is never built as a copy.
// The key is the secret's text as given, which is 64 hex characters for secrets from new_secret.
std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac(std::string_view secret, std::string_view timestamp,
                                                            std::string_view body) {
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(timestamp.data()), timestamp.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>("."), 1);
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(body.data()), body.size());
  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> out{};
  crypto_auth_hmacsha256_final(&state, out.data());
  return out;
}

// sodium_bin2hex writes a terminating NUL, hence the extra byte that pop_back drops; 32 bytes give
// 64 characters.
std::string hex(const unsigned char* bytes, std::size_t size) {
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, size);
  out.pop_back();
  return out;
}

constexpr std::string_view kPrefix = "sha256=";

}  // namespace

std::string sign(std::string_view secret, std::string_view timestamp, std::string_view body) {
  auto digest = mac(secret, timestamp, body);
  return std::string(kPrefix) + hex(digest.data(), digest.size());
}

bool signature_matches(std::string_view secret, std::string_view timestamp, std::string_view body,
                       std::string_view header) {
  if (header.substr(0, kPrefix.size()) != kPrefix) return false;
  std::string_view given_hex = header.substr(kPrefix.size());
  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> given{};
  std::size_t length = 0;
  // Only exactly 64 hex digits get through. Shorter, longer or non-hex text fails here before any
  // MAC is computed, and with no ignore set, separators are refused too.
  if (given_hex.size() != given.size() * 2 ||
      sodium_hex2bin(given.data(), given.size(), given_hex.data(), given_hex.size(), nullptr, &length, nullptr) != 0 ||
      length != given.size()) {
    return false;
  }
  auto expected = mac(secret, timestamp, body);
  return sodium_memcmp(expected.data(), given.data(), given.size()) == 0;
}

std::string new_secret() {
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  return hex(bytes.data(), bytes.size());
}

}  // namespace crmapi::api::telephony
