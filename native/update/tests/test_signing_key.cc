/*
 * Makes Ed25519 keys with libsodium and writes them, and signatures made with them, in the
 * minisign text layout for tests. A signature file signs the data either directly or through a
 * 64-byte BLAKE2b digest. It holds a line of algorithm marker, key id and signature, then a global
 * signature over that signature plus the trusted comment.
 */
#include "test_signing_key.h"

#include <sodium.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "base/base64.h"

namespace kcrm::update::testing {
namespace {

std::string hex_id(const minisign::KeyId& id) {
  std::string out;
  char byte[3];
  // The id is printed last byte first.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    std::snprintf(byte, sizeof byte, "%02X", *it);
    out += byte;
  }
  return out;
}

template <typename Bytes>
std::string encode_bytes(const Bytes& bytes) {
  return encode_base64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

std::string base64_of(std::string_view text) { return encode_base64(text); }

TestSigningKey::TestSigningKey() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium");
  crypto_sign_keypair(public_key_.data(), secret_key_.data());
  // The key id is random and unrelated to the key, which lets set_key_id give another key the same
  // id.
  randombytes_buf(key_id_.data(), key_id_.size());
}

std::string TestSigningKey::public_key_file() const {
  // The two marker bytes 'E','d' come first, then the id and the 32 key bytes.
  std::vector<unsigned char> raw{'E', 'd'};
  raw.insert(raw.end(), key_id_.begin(), key_id_.end());
  raw.insert(raw.end(), public_key_.begin(), public_key_.end());
  return "untrusted comment: minisign public key " + hex_id(key_id_) + "\n" + encode_bytes(raw) + "\n";
}

std::string TestSigningKey::signature_file(std::string_view data, minisign::Algorithm algorithm,
                                           std::string_view trusted_comment) const {
  std::array<unsigned char, 64> digest{};
  std::span<const unsigned char> message = bytes_of(data);
  if (algorithm == minisign::Algorithm::Prehashed) {
    // Prehashed mode signs the 64-byte BLAKE2b digest of the data instead of the data.
    crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0);
    message = digest;
  }
  std::array<unsigned char, 64> signature{};
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_key_.data());

  // 'D' marks a prehashed signature and 'd' a legacy one.
  std::vector<unsigned char> line{'E', static_cast<unsigned char>(algorithm == minisign::Algorithm::Prehashed ? 'D' : 'd')};
  line.insert(line.end(), key_id_.begin(), key_id_.end());
  line.insert(line.end(), signature.begin(), signature.end());

  // The global signature covers the 64 signature bytes followed by the trusted comment, tying the
  // comment to this signature.
  std::vector<unsigned char> global_message(signature.begin(), signature.end());
  global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<unsigned char, 64> global{};
  crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(), secret_key_.data());

  return "untrusted comment: signature from minisign secret key\n" + encode_bytes(line) + "\ntrusted comment: " +
         std::string(trusted_comment) + "\n" + encode_bytes(global) + "\n";
}

}  // namespace kcrm::update::testing
