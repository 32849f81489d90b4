/*
 * Encodes bytes as standard Base64 and decodes it strictly. The encoder splits each 3-byte group
 * into four 6-bit values, writing them into a string prefilled with '='. It then maps only the
 * non-padding positions to characters in one pass. The decoder hands the work to libsodium and
 * adds the length and end checks.
 */
#include "base/base64.h"

#include <sodium.h>

namespace kcrm {

namespace {

// Turns 6-bit values into Base64 characters in place. Comparisons instead of a table look-up or
// branches: the time does not depend on the bytes encoded, and the loop vectorises.
void map_base64_alphabet(unsigned char* text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char v = text[i];
    // Each comparison adds the gap to the next alphabet run: 0 gives 65 'A', 26 gives 26+65+6 = 97
    // 'a', 52 gives 52+65+6-75 = 48 '0', 62 gives 62+65+6-75-15 = 43 '+' and 63 gives 43+1+3 = 47
    // '/'.
    text[i] = static_cast<unsigned char>(v + 'A' + (v > 25) * 6 - (v > 51) * 75 - (v > 61) * 15 + (v > 62) * 3);
  }
}

}  // namespace

std::string encode_base64(std::string_view bytes) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() / 3;
  const std::size_t rest = bytes.size() % 3;
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  for (std::size_t i = 0; i < whole; ++i, in += 3, to += 4) {
    to[0] = static_cast<unsigned char>(in[0] >> 2);
    to[1] = static_cast<unsigned char>(((in[0] & 0x03) << 4) | (in[1] >> 4));
    to[2] = static_cast<unsigned char>(((in[1] & 0x0f) << 2) | (in[2] >> 6));
    to[3] = static_cast<unsigned char>(in[2] & 0x3f);
  }
  if (rest > 0) {
    // in[1] is read only when it exists, so a one-byte tail never reads past the input.
    const unsigned char second = rest == 2 ? in[1] : 0;
    to[0] = static_cast<unsigned char>(in[0] >> 2);
    to[1] = static_cast<unsigned char>(((in[0] & 0x03) << 4) | (second >> 4));
    if (rest == 2) to[2] = static_cast<unsigned char>((second & 0x0f) << 2);
  }
  // Only data positions are mapped, so the '=' prefill remains as padding: 4 bytes give whole 1
  // and rest 1, so 4+2 = 6 of 8 characters are mapped, as in "Zm9vYg==".
  map_base64_alphabet(reinterpret_cast<unsigned char*>(out.data()), whole * 4 + (rest > 0 ? rest + 1 : 0));
  return out;
}

std::optional<std::string> decode_base64_strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // The output buffer is an upper bound, and length gives the real size for the resize; end must
  // reach the last character, so any text where libsodium stopped early is rejected.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

}  // namespace kcrm
