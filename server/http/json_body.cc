#include "http/json_body.h"

#include "core/text.h"

namespace crmapi::http {

using core::trim;
using core::utf8_length;

kcrm::Result<nlohmann::json, Response> parse_json_object(const Request& request) {
  auto parsed = nlohmann::json::parse(request.body, nullptr, false);
  if (parsed.is_discarded()) {
    return kcrm::Failure<Response>{error_reply(400, "INVALID_JSON", "The body is not valid JSON")};
  }
  if (!parsed.is_object()) {
    return kcrm::Failure<Response>{error_reply(400, "INVALID_JSON", "The body must be a JSON object")};
  }
  return parsed;
}

const nlohmann::json* FieldReader::find(std::string_view key, Presence presence) {
  if (error_) return nullptr;
  auto it = object_.find(key);
  if (it == object_.end() || it->is_null()) {
    if (presence == Presence::Required) fail(key, "is required");
    return nullptr;
  }
  return &*it;
}

void FieldReader::fail(std::string_view key, std::string_view problem) {
  if (error_) return;
  error_ = error_reply(400, "VALIDATION_ERROR", std::string(key) + " " + std::string(problem));
}

std::optional<std::string> FieldReader::text(std::string_view key, Presence presence, std::size_t max_chars,
                                             std::size_t min_chars) {
  const nlohmann::json* value = find(key, presence);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) {
    fail(key, "must be text");
    return std::nullopt;
  }
  std::string trimmed = trim(value->get_ref<const std::string&>());
  std::size_t length = utf8_length(trimmed);
  if (length > max_chars) {
    fail(key, "is longer than " + std::to_string(max_chars) + " characters");
    return std::nullopt;
  }
  if (length < min_chars) {
    fail(key, min_chars == 1 ? "must not be empty" : "is shorter than " + std::to_string(min_chars) + " characters");
    return std::nullopt;
  }
  return trimmed;
}

std::optional<std::int64_t> FieldReader::integer(std::string_view key, Presence presence, std::int64_t min,
                                                 std::int64_t max) {
  const nlohmann::json* value = find(key, presence);
  if (value == nullptr) return std::nullopt;
  std::int64_t number = 0;
  if (value->is_number_integer()) {
    number = value->get<std::int64_t>();
  } else if (value->is_number_float()) {
    double real = value->get<double>();
    if (real != static_cast<double>(static_cast<std::int64_t>(real))) {
      fail(key, "must be a whole number");
      return std::nullopt;
    }
    number = static_cast<std::int64_t>(real);
  } else {
    fail(key, "must be a number");
    return std::nullopt;
  }
  if (number < min || number > max) {
    fail(key, "must be between " + std::to_string(min) + " and " + std::to_string(max));
    return std::nullopt;
  }
  return number;
}

std::optional<bool> FieldReader::boolean(std::string_view key, Presence presence) {
  const nlohmann::json* value = find(key, presence);
  if (value == nullptr) return std::nullopt;
  if (!value->is_boolean()) {
    fail(key, "must be true or false");
    return std::nullopt;
  }
  return value->get<bool>();
}

std::optional<std::string> FieldReader::code(std::string_view key, Presence presence,
                                             std::initializer_list<std::string_view> allowed) {
  const nlohmann::json* value = find(key, presence);
  if (value == nullptr) return std::nullopt;
  if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    for (std::string_view candidate : allowed) {
      if (candidate == text) return text;
    }
  }
  std::string list;
  for (std::string_view candidate : allowed) {
    if (!list.empty()) list += ", ";
    list += candidate;
  }
  fail(key, "must be one of " + list);
  return std::nullopt;
}

}  // namespace crmapi::http
