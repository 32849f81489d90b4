/*
 * Converts between bytes and standard padded Base64 through libsodium; the strict decoder accepts
 * only text that is consumed completely, in whole groups of four characters.
 */
#include "base/base64.h"

#include <sodium.h>

namespace kcrm {

std::string encode_base64(std::string_view bytes) {
  // The length libsodium reports counts a terminating zero, which is written into the string too.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating zero
  return out;
}

std::optional<std::string> decode_base64_strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // Four characters decode to at most three bytes, so "TWE=" gets a 3-byte buffer and ends with
  // length 2 after the resize below.
  std::string out(text.size() / 4 * 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

}  // namespace kcrm
