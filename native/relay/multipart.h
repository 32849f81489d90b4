#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "relay/api_types.h"

namespace kcrm::relay {

enum class PartKind { Text, File };

// One validated part of a multipart/form-data body, ready to send.
struct MultipartPart {
  PartKind kind;
  std::string name;
  std::string data;       // the text value or the decoded file bytes
  std::string file_name;  // file parts only
  std::optional<std::string> mime;
};

// Validates the form fields in order with one running total of payload bytes (12 MiB) and
// decodes file contents. The error is the rejection text of the call.
Result<std::vector<MultipartPart>> build_multipart(const std::vector<FormField>& form);

}  // namespace kcrm::relay
