/*
 * Reads minisign public-key and signature files, given as text or as Base64 of that text, and
 * verifies data with libsodium's Ed25519. Parsing checks the line layout, comment prefixes,
 * decoded sizes and algorithm bytes, then copies out fixed-size fields. verify() checks the key
 * id, the signature over the data or its BLAKE2b-512 hash, and the global signature that binds the
 * trusted comment.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "base/base64.h"

namespace kcrm::update::minisign {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Lines split on "\n" with one trailing "\r" dropped; a final empty line (text ending in a newline)
// is not a line of its own.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    // For "a\r\nb\n" this yields "a" and "b": the final newline leaves an empty rest, which ends
    // the loop.
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// Drops empty lines after the expected content, refuses anything else after it.
bool only_blank_after(const std::vector<std::string_view>& lines, std::size_t count) {
  // With count 2, lines "x", "y", "" pass, while "x", "y", "z" or a single line fail.
  return lines.size() >= count &&
         std::all_of(lines.begin() + static_cast<std::ptrdiff_t>(count), lines.end(),
                     [](std::string_view l) { return l.empty(); });
}

// Parses a file whose text is carried Base64-encoded.
template <typename Parse>
auto parse_encoded(std::string_view base64, Parse parse) -> decltype(parse(std::string_view{})) {
  auto bytes = decode_base64_strict(base64);
  if (!bytes) return std::nullopt;
  return parse(std::string_view(*bytes));
}

template <std::size_t N>
void copy_into(std::array<unsigned char, N>& target, std::string_view source, std::size_t from) {
  std::copy_n(reinterpret_cast<const unsigned char*>(source.data()) + from, N, target.begin());
}

}  // namespace

std::optional<PublicKey> parse_public_key(std::string_view file_text) {
  auto lines = lines_of(file_text);
  if (!only_blank_after(lines, 2) || !lines[0].starts_with(kUntrustedPrefix)) return std::nullopt;
  auto raw = decode_base64_strict(lines[1]);
  // A key line decodes to 42 bytes: the "Ed" tag, the 8-byte key id at offset 2 and the 32-byte
  // key at offset 10, the offsets copy_into relies on.
  if (!raw || raw->size() != 2 + 8 + 32 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return std::nullopt;
  PublicKey key;
  copy_into(key.key_id, *raw, 2);
  copy_into(key.key, *raw, 10);
  return key;
}

std::optional<PublicKey> decode_public_key(std::string_view base64_of_file) {
  return parse_encoded(base64_of_file, parse_public_key);
}

std::optional<Signature> parse_signature(std::string_view file_text) {
  auto lines = lines_of(file_text);
  if (!only_blank_after(lines, 4) || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return std::nullopt;
  }
  auto raw = decode_base64_strict(lines[1]);
  auto global = decode_base64_strict(lines[3]);
  // The signature line decodes to 2 + 8 + 64 = 74 bytes with the same offsets as a key; the global
  // signature line decodes to exactly 64.
  if (!raw || raw->size() != 2 + 8 + 64 || !global || global->size() != 64 || (*raw)[0] != 'E') return std::nullopt;
  Signature sig;
  // The second tag byte picks the algorithm: "Ed" signs the data itself, "ED" its hash; any other
  // tag is refused.
  if ((*raw)[1] == 'd') {
    sig.algorithm = Algorithm::Legacy;
  } else if ((*raw)[1] == 'D') {
    sig.algorithm = Algorithm::Prehashed;
  } else {
    return std::nullopt;
  }
  copy_into(sig.key_id, *raw, 2);
  copy_into(sig.signature, *raw, 10);
  // The comment is kept byte for byte after the prefix, since the global signature is checked over
  // it.
  sig.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  copy_into(sig.global_signature, *global, 0);
  return sig;
}

std::optional<Signature> decode_signature(std::string_view base64_of_file) {
  return parse_encoded(base64_of_file, parse_signature);
}

bool verify(const PublicKey& key, const Signature& signature, std::span<const unsigned char> data) {
  // A signature made with another key is refused before any cryptography runs.
  if (key.key_id != signature.key_id) return false;

  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  std::span<const unsigned char> signed_bytes = data;
  if (signature.algorithm == Algorithm::Prehashed) {
    static_assert(crypto_generichash_BYTES_MAX == 64);
    // An unkeyed 64-byte BLAKE2b digest of the whole data is what a prehashed signature covers.
    if (crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0) != 0) return false;
    signed_bytes = digest;
  }
  if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes.data(), signed_bytes.size(),
                                  key.key.data()) != 0) {
    return false;
  }

  // The 64 signature bytes followed by the trusted comment form the global message, so altering
  // the comment fails verification.
  std::vector<unsigned char> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  return crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(), global_message.size(),
                                     key.key.data()) == 0;
}

}  // namespace kcrm::update::minisign
