#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace crmapi::core {

// Initialises libsodium once; call before any other function here (idempotent, thread-safe).
void init_crypto();

// A random UUID version 4 in lower case.
std::string new_uuid();

// A session token: 32 random bytes as 43 characters of unpadded base64url, which satisfies the
// session token rule (ASCII letters, digits, "-", "_").
std::string new_session_token();

// A password for generated accounts: letters and digits without look-alikes.
std::string new_password(std::size_t length = 14);

// Lower-case hex SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);

// Argon2id hash string (libsodium's interactive limits), and its check.
std::string hash_password(std::string_view password);
bool verify_password(std::string_view hash, std::string_view password);

// Uniform random number in [0, upper).
std::uint32_t random_below(std::uint32_t upper);

}  // namespace crmapi::core
