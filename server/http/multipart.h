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
  std::string content_type;              // as declared; empty when absent
  std::string data;
};

// Reads a multipart/form-data request: 400 INVALID_MULTIPART when the content type, the boundary or
// the framing is wrong.
kcrm::Result<std::vector<FormPart>, Response> parse_multipart(const Request& request);

// The first part of that name, or nothing.
const FormPart* find_part(const std::vector<FormPart>& parts, std::string_view name);

// Recognises a JPEG, PNG or WebP picture by its leading bytes (whatever the declared type) and
// answers its media type, or nothing.
std::optional<std::string> sniff_image_type(std::string_view bytes);

// The file extension of that picture ("jpg", "png" or "webp"), or nothing.
std::optional<std::string> image_kind(std::string_view bytes);

}  // namespace crmapi::http
