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

// A boundary that the body cannot contain by chance (random, 32 hex digits after dashes).
std::string new_multipart_boundary();

// The multipart/form-data body of `parts`. Names and file names are sent with '"', CR and LF
// percent-encoded; a file part without a media type carries no Content-Type of its own.
std::string encode_multipart(const std::vector<MultipartPart>& parts, std::string_view boundary);

// Validates the form fields in order with one running total of payload bytes (12 MiB) and
// decodes file contents. The error is the rejection text of the call.
Result<std::vector<MultipartPart>> build_multipart(const std::vector<FormField>& form);

}  // namespace kcrm::relay
