#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kcrm::update::minisign {

using KeyId = std::array<unsigned char, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<unsigned char, 32> key{};  // Ed25519
};

enum class Algorithm {
  Legacy,     // "Ed": the signature covers the file itself
  Prehashed,  // "ED": the signature covers the BLAKE2b-512 hash of the file
};

struct Signature {
  Algorithm algorithm = Algorithm::Prehashed;
  KeyId key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<unsigned char, 64> global_signature{};  // over signature || trusted_comment
};

// The text of a public-key file: an "untrusted comment: " line, then the Base64 key line.
std::optional<PublicKey> parse_public_key(std::string_view file_text);
// The configured form of the key: the public-key file text, Base64-encoded.
std::optional<PublicKey> decode_public_key(std::string_view base64_of_file);

// The text of a signature file: untrusted comment, signature line, trusted comment, global signature.
std::optional<Signature> parse_signature(std::string_view file_text);
// The manifest's form of a signature: the signature file text, Base64-encoded.
std::optional<Signature> decode_signature(std::string_view base64_of_file);

// True only when the key ids match and both the file signature and the global signature verify.
bool verify(const PublicKey& key, const Signature& signature, std::span<const unsigned char> data);

}  // namespace kcrm::update::minisign
