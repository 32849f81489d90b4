/*
 * Validates form fields and converts them into MultipartPart records, stopping at the first bad
 * field with the matching rejection text.
 */
#include "relay/multipart.h"

#include "base/base64.h"
#include "relay/messages.h"
#include "relay/request_rules.h"

namespace kcrm::relay {

namespace {

constexpr std::size_t kMaxFieldNameLength = 120;
constexpr std::string_view kDefaultFileName = "upload.bin";

}  // namespace

Result<std::vector<MultipartPart>> build_multipart(const std::vector<FormField>& form) {
  std::vector<MultipartPart> parts;
  parts.reserve(form.size());
  std::size_t total = 0;
  for (const FormField& field : form) {
    // Names must be 1 to 120 bytes. The check runs before the value is looked at, so a bad name
    // wins over any size or type error in the same field.
    if (field.name.empty() || field.name.size() > kMaxFieldNameLength) {
      return fail(std::string(message::kInvalidFormField));
    }
    if (field.file_base64) {
      auto bytes = decode_base64_strict(*field.file_base64);
      if (!bytes) return fail(std::string(message::kFileUnreadable));
      // The total counts the decoded bytes of file and text fields together and may equal the
      // limit. With a 10 MiB file first, a following 3 MiB text field fails with kFormTooLarge.
      // The size check runs before the media type check.
      total += bytes->size();
      if (total > kRequestPayloadLimit) return fail(std::string(message::kUploadTooLarge));
      if (field.mime && !is_valid_media_type(*field.mime)) return fail(std::string(message::kInvalidFileType));
      parts.push_back(MultipartPart{.kind = PartKind::File,
                                    .name = field.name,
                                    .data = std::move(*bytes),
                                    .file_name = field.file_name.value_or(std::string(kDefaultFileName)),
                                    .mime = field.mime});
    } else {
      const std::string value = field.value.value_or("");
      total += value.size();
      if (total > kRequestPayloadLimit) return fail(std::string(message::kFormTooLarge));
      parts.push_back(MultipartPart{.kind = PartKind::Text, .name = field.name, .data = value, .file_name = {},
                                    .mime = std::nullopt});
    }
  }
  return parts;
}

}  // namespace kcrm::relay
