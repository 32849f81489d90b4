#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "http/message.h"

namespace crmapi::http {

// The body as a JSON object: 400 INVALID_JSON when it is not one.
kcrm::Result<nlohmann::json, Response> parse_json_object(const Request& request);

enum class Presence { Required, Optional };

// Reads typed fields of a JSON object and keeps the first problem as a 400 VALIDATION_ERROR reply
// naming the field. Absent and null count as not given.
class FieldReader {
 public:
  explicit FieldReader(const nlohmann::json& object) : object_(object) {}

  // Text, trimmed of surrounding white space; `max_chars` counts UTF-8 characters.
  std::optional<std::string> text(std::string_view key, Presence presence, std::size_t max_chars,
                                   std::size_t min_chars = 0);
  std::optional<std::int64_t> integer(std::string_view key, Presence presence, std::int64_t min, std::int64_t max);
  std::optional<bool> boolean(std::string_view key, Presence presence);
  // One of the allowed codes.
  std::optional<std::string> code(std::string_view key, Presence presence,
                                  std::initializer_list<std::string_view> allowed);

  bool ok() const { return !error_; }
  const std::optional<Response>& error() const { return error_; }

 private:
  const nlohmann::json* find(std::string_view key, Presence presence);
  void fail(std::string_view key, std::string_view problem);

  const nlohmann::json& object_;
  std::optional<Response> error_;
};

}  // namespace crmapi::http
