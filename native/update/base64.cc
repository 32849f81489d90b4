/*
 * Wraps libsodium's padded original-alphabet Base64: decoding fails unless the whole text is
 * consumed, and encoding drops the terminator libsodium writes.
 */
#include "update/base64.h"

#include <sodium.h>

namespace kcrm::update {

std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
  // Room for each four-character group plus slack: 8 characters give 8/4*3+3 = 9 bytes, trimmed to
  // `length` below.
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::string base64_encode(std::span<const unsigned char> bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

}  // namespace kcrm::update
