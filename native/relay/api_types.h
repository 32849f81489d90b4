#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace kcrm::relay {

struct FormField {
  std::string name;
  std::optional<std::string> value;
  std::optional<std::string> file_base64;
  std::optional<std::string> file_name;
  std::optional<std::string> mime;
};

struct ApiRequest {
  std::string path;
  std::string method;
  std::optional<std::string> body;
  std::optional<std::string> content_type;
  std::optional<std::vector<FormField>> form;
};

struct ApiResponse {
  std::uint16_t status;
  std::string content_type;
  std::string data_base64;
};

// Reads the `request` argument. Absent and null optional fields count as not given; a missing
// required field or a wrong JSON type is an error describing the field.
Result<ApiRequest> parse_api_request(const nlohmann::json& value);

// The ApiResponse record with its fields in the order status, contentType, dataBase64.
nlohmann::ordered_json to_json(ApiResponse response);

}  // namespace kcrm::relay
