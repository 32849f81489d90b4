#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "http/message.h"
#include "http/multipart.h"

namespace crmapi::http {

// Arrays and objects may nest this deep in a request body; deeper bodies are refused while parsing,
// so nothing downstream (copies, dumps, hashes) recurses into untrusted depth.
inline constexpr int kMaxJsonDepth = 32;

// Whether the Content-Type names JSON ("application/json" or a "+json" type, parameters allowed).
bool is_json_content_type(std::string_view content_type);

// JSON text as a value, or nothing when it is not valid JSON or nests deeper than kMaxJsonDepth.
std::optional<nlohmann::json> parse_json_bounded(std::string_view text);

// The body as a JSON object: 415 UNSUPPORTED_MEDIA_TYPE without a JSON content type, 400 INVALID_JSON
// when it is not one JSON object of bounded depth.
kcrm::Result<nlohmann::json, Response> parse_json_object(const Request& request);

enum class Presence { Required, Optional };

// Reads typed fields of a JSON object or of multipart form parts (where every value is text: numbers
// and true/false are read from it) and keeps the first problem as a 400 VALIDATION_ERROR reply naming
// the field. Absent and null count as not given.
class FieldReader {
 public:
  explicit FieldReader(const nlohmann::json& object) : object_(&object) {}
  explicit FieldReader(const std::vector<FormPart>& parts) : parts_(&parts) {}

  // Valid UTF-8 text, trimmed of surrounding white space; `max_chars` counts characters (code points).
  std::optional<std::string> text(std::string_view key, Presence presence, std::size_t max_chars,
                                  std::size_t min_chars = 0);
  // A whole number in [min, max]; values beyond any integer type are refused, never wrapped.
  std::optional<std::int64_t> integer(std::string_view key, Presence presence, std::int64_t min, std::int64_t max);
  // A finite number in [min, max].
  std::optional<double> number(std::string_view key, Presence presence, double min, double max);
  // A list of at most `max_items` whole numbers, each in [min, max] (JSON only).
  std::optional<std::vector<std::int64_t>> integers(std::string_view key, Presence presence, std::int64_t min,
                                                    std::int64_t max, std::size_t max_items);
  std::optional<bool> boolean(std::string_view key, Presence presence);
  // One of the allowed codes.
  std::optional<std::string> code(std::string_view key, Presence presence,
                                  std::initializer_list<std::string_view> allowed);

  bool ok() const { return !error_; }
  const std::optional<Response>& error() const { return error_; }

 private:
  // The value, or nothing when absent or after an error. A form part is presented as a JSON string
  // (a file part as an object, so that it is never taken for text); the pointer lives until the next call.
  const nlohmann::json* find(std::string_view key, Presence presence);
  void fail(std::string_view key, std::string_view problem);

  const nlohmann::json* object_ = nullptr;
  const std::vector<FormPart>* parts_ = nullptr;
  nlohmann::json form_value_;
  std::optional<Response> error_;
};

}  // namespace crmapi::http
