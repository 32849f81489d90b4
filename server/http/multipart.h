#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "http/message.h"

namespace crmapi::http {

// One part of a multipart/form-data body.
struct FormPart {
  std::string name;
  std::optional<std::string> file_name;  // set for file parts
  std::string content_type;              // as declared; never trusted for what the bytes are
  std::string data;
};

// Splits a multipart/form-data body by the boundary of its Content-Type. A request that is not
// multipart, lacks the boundary, or whose parts are malformed or unterminated is refused with a
// 400 reply (INVALID_MULTIPART).
kcrm::Result<std::vector<FormPart>, Response> parse_multipart(const Request& request);

// The kind of image the bytes hold by their signature: "jpg", "png" or "webp"; nothing for anything else.
std::optional<std::string> image_kind(std::string_view bytes);

}  // namespace crmapi::http
