#include "update/base64.h"

#include "base/base64.h"

namespace kcrm::update {

std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
  auto decoded = decode_base64_strict(text);
  if (!decoded) return std::nullopt;
  return std::vector<unsigned char>(decoded->begin(), decoded->end());
}

std::string base64_encode(std::span<const unsigned char> bytes) {
  return encode_base64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace kcrm::update
