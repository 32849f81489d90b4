/*
 * Turns a 64-digit hex key, read from text or a file, into a SecretKey, then seals credential text
 * with XChaCha20-Poly1305 under a fresh random nonce and opens it again. A sealed value is the hex
 * of the nonce followed by the cipher text and its 16-byte tag. Open splits that value at the
 * nonce length and lets the library's tag check reject a wrong key or changed bytes. No associated
 * data is passed, so only the key and the bytes decide whether a value opens.
 */
#include "api/supplier_secrets.h"

#include <fstream>
#include <sstream>

#include <sodium.h>

namespace crmapi::api::suppliers {

kcrm::Result<SecretKey> SecretKey::from_hex(std::string_view hex) {
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r' || hex.back() == ' ')) hex.remove_suffix(1);
  std::string bytes(crypto_aead_xchacha20poly1305_ietf_KEYBYTES, '\0');
  std::size_t length = 0;
  // The text must be exactly twice the key size in hex digits (32 bytes, 64 digits). With no
  // ignore set, any non-hex character fails the parse, and the decoded length is checked as well.
  if (hex.size() != bytes.size() * 2 ||
      sodium_hex2bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), hex.data(), hex.size(), nullptr,
                     &length, nullptr) != 0 ||
      length != bytes.size()) {
    return kcrm::fail("the supplier key must be 64 hex digits");
  }
  return SecretKey(std::move(bytes));
}

kcrm::Result<SecretKey> SecretKey::from_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return kcrm::fail("cannot read the supplier key file " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  // The whole file is read, then parsed by from_hex, which also trims its trailing line break.
  return from_hex(text.str());
}

std::string SecretKey::seal(std::string_view plain) const {
  std::string out(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES,
                  '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  // Each call takes a new random nonce, so sealing the same text twice gives different results;
  // the 24-byte extended nonce is long enough to be chosen at random.
  randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  unsigned long long written = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &written,
                                             reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nullptr, 0,
                                             nullptr, nonce, reinterpret_cast<const unsigned char*>(bytes_.data()));
  out.resize(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + written);
  // sodium_bin2hex writes a terminating NUL, hence the extra byte that pop_back removes. A 10-byte
  // secret seals to 24 + 10 + 16 = 50 bytes, or 100 hex digits.
  std::string hex(out.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(out.data()), out.size());
  hex.pop_back();
  return hex;
}

std::optional<std::string> SecretKey::open(std::string_view sealed_hex) const {
  std::string sealed(sealed_hex.size() / 2, '\0');
  std::size_t length = 0;
  if (sodium_hex2bin(reinterpret_cast<unsigned char*>(sealed.data()), sealed.size(), sealed_hex.data(), sealed_hex.size(),
                     nullptr, &length, nullptr) != 0 || length != sealed.size()) {
    return std::nullopt;
  }
  constexpr std::size_t kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  // Anything shorter than the nonce plus the tag (40 bytes) cannot be a sealed value.
  if (sealed.size() < kNonce + crypto_aead_xchacha20poly1305_ietf_ABYTES) return std::nullopt;
  std::string out(sealed.size() - kNonce, '\0');
  unsigned long long written = 0;
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(out.data()), &written, nullptr,
                                                 nonce + kNonce, sealed.size() - kNonce, nullptr, 0, nonce,
                                                 reinterpret_cast<const unsigned char*>(bytes_.data())) != 0) {
    return std::nullopt;
  }
  out.resize(written);
  return out;
}

}  // namespace crmapi::api::suppliers
