#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "update/minisign.h"

namespace kcrm::update::testing {

// The bytes of a text, as the signing and verifying calls take them.
std::span<const unsigned char> bytes_of(std::string_view text);

// Base64 of a text (the form the manifest and the settings carry minisign files in).
std::string base64_of(std::string_view text);

// A fresh Ed25519 key pair that writes minisign public-key and signature files.
class TestSigningKey {
 public:
  TestSigningKey();

  const minisign::KeyId& key_id() const { return key_id_; }
  void set_key_id(const minisign::KeyId& id) { key_id_ = id; }

  std::string public_key_file() const;
  std::string public_key_setting() const { return base64_of(public_key_file()); }

  std::string signature_file(std::string_view data, minisign::Algorithm algorithm,
                             std::string_view trusted_comment = "timestamp:1700000000\tfile:installer") const;
  std::string signature_setting(std::string_view data,
                                minisign::Algorithm algorithm = minisign::Algorithm::Prehashed) const {
    return base64_of(signature_file(data, algorithm));
  }

 private:
  minisign::KeyId key_id_{};
  std::array<unsigned char, 32> public_key_{};
  std::array<unsigned char, 64> secret_key_{};
};

}  // namespace kcrm::update::testing
