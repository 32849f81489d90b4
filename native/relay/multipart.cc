/*
 * Turns the page's form fields into a multipart/form-data body. build_multipart validates and
 * decodes the fields into MultipartPart records, new_multipart_boundary draws a random delimiter,
 * and encode_multipart writes the parts between that delimiter; the relay calls them in that
 * order. Nothing is shared between calls, and a rejected form yields only the error text, never a
 * partial list of parts.
 */
#include "relay/multipart.h"

#include <sodium.h>

#include "base/base64.h"
#include "relay/messages.h"
#include "relay/request_rules.h"

namespace kcrm::relay {

namespace {

constexpr std::size_t kMaxFieldNameLength = 120;
constexpr std::string_view kDefaultFileName = "upload.bin";

// Wraps the text in double quotes and percent-encodes any quote, CR or LF. A name such as a"b
// becomes "a%22b", so it can neither close the quoted value early nor start a new header line.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

std::string new_multipart_boundary() {
  unsigned char random[16];
  // 16 random bytes from libsodium give 32 hex digits; the buffer holds 33 because sodium_bin2hex
  // writes a terminating NUL.
  randombytes_buf(random, sizeof random);
  char hex[sizeof random * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  return std::string("----------------kcrm") + hex;
}

std::string encode_multipart(const std::vector<MultipartPart>& parts, std::string_view boundary) {
  // The size is only a capacity hint. 8 covers the closing "--", boundary and "--\r\n", and 160
  // per part roughly covers the fixed header text; a longer media type just makes the string grow.
  std::size_t size = boundary.size() + 8;
  for (const MultipartPart& part : parts) size += part.data.size() + part.name.size() + part.file_name.size() + 160;
  std::string body;
  body.reserve(size);
  for (const MultipartPart& part : parts) {
    body.append("--").append(boundary).append("\r\nContent-Disposition: form-data; name=");
    append_quoted(body, part.name);
    if (part.kind == PartKind::File) {
      body.append("; filename=");
      append_quoted(body, part.file_name);
      if (part.mime) body.append("\r\nContent-Type: ").append(*part.mime);
    }
    body.append("\r\n\r\n").append(part.data).append("\r\n");
  }
  body.append("--").append(boundary).append("--\r\n");
  return body;
}

Result<std::vector<MultipartPart>> build_multipart(const std::vector<FormField>& form) {
  std::vector<MultipartPart> parts;
  parts.reserve(form.size());
  std::size_t total = 0;
  for (const FormField& field : form) {
    if (field.name.empty() || field.name.size() > kMaxFieldNameLength) {
      return fail(std::string(message::kInvalidFormField));
    }
    if (field.file_base64) {
      auto bytes = decode_base64_strict(*field.file_base64);
      if (!bytes) return fail(std::string(message::kFileUnreadable));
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
