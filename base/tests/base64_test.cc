// Base64 encoding: the standard alphabet with "=" padding, checked against known vectors and
// against libsodium's encoder for every length of a mixed byte sequence and every byte value.

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <utility>

#include "base/base64.h"

namespace {

// Reference encoding from libsodium; its encoded length counts a terminating NUL, which pop_back
// removes before the comparison.
std::string sodium_base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

TEST(Base64Encode, KnownVectors) {
  // Covers an empty input, all three remainders modulo 3, the characters '+' and '/', zero bytes
  // and multi-byte UTF-8; each pair is also decoded back.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\0\0", 3), "AAAA"},
      {"\xff\xff\xff", "////"},
      {"\xfb\xef\xbe", "++++"},
      {"Замена", "0JfQsNC80LXQvdCw"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(kcrm::encode_base64(bytes), text) << bytes;
    EXPECT_EQ(kcrm::decode_base64_strict(text), bytes) << text;
  }
}

TEST(Base64Encode, MatchesLibsodiumForEveryLengthAndByte) {
  std::string bytes;
  // 770 bytes of mixed values, so prefixes of lengths 0 to 770 hit each remainder modulo 3 many
  // times over.
  for (int i = 0; i < 3 * 256 + 2; ++i) bytes.push_back(static_cast<char>((i * 167 + i / 256) & 0xff));
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    const std::string_view prefix(bytes.data(), length);
    // ASSERT ends the test at the first differing length, which the message names.
    ASSERT_EQ(kcrm::encode_base64(prefix), sodium_base64(prefix)) << "length " << length;
  }
  std::string every_byte;
  // 256 bytes leave a remainder of 1, so this also checks the "==" padding after every byte value.
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  EXPECT_EQ(kcrm::encode_base64(every_byte), sodium_base64(every_byte));
}

}  // namespace
