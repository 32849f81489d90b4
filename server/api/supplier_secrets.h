#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace crmapi::api::suppliers {

// The key that seals supplier credentials at rest (XChaCha20-Poly1305). It lives in a file of the
// untracked state folder: 64 hex digits.
class SecretKey {
 public:
  static kcrm::Result<SecretKey> from_file(const std::filesystem::path& path);
  static kcrm::Result<SecretKey> from_hex(std::string_view hex);

  // Nonce and cipher text in hex, as one text.
  std::string seal(std::string_view plain) const;
  // Nothing when the bytes were not sealed with this key or were changed.
  std::optional<std::string> open(std::string_view sealed) const;

 private:
  explicit SecretKey(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string bytes_;
};

}  // namespace crmapi::api::suppliers
