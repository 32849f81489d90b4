#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace crmapi::http {

enum class Method { Get, Head, Post, Put, Patch, Delete, Other };

Method method_from_text(std::string_view text);

// One request as the handlers see it (no network types here).
struct Request {
  Method method = Method::Other;
  std::string path;   // the target's path, still percent-encoded
  std::string query;  // after "?", without it
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  std::string remote_address;
  std::unordered_map<std::string, std::string> params;  // route parameters, percent-decoded

  // The first header of that (lower-case) name, or empty.
  std::string_view header(std::string_view lower_name) const;
  // One query parameter, percent-decoded with "+" as a space.
  std::optional<std::string> query_param(std::string_view key) const;
};

struct Response {
  int status = 200;
  std::string content_type = "application/json; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the body is streamed from this file instead of `body`.
  std::optional<std::filesystem::path> file;
};

// Percent-decodes; "+" becomes a space only when asked. Malformed escapes give nothing.
enum class PlusIsSpace { No, Yes };
std::optional<std::string> percent_decode(std::string_view text, PlusIsSpace plus);

// Encodes everything but unreserved characters.
std::string percent_encode(std::string_view text);

Response json_reply(int status, const nlohmann::json& body);
// The refusal shape: {"error": CODE} with an optional "message".
Response error_reply(int status, std::string_view code, std::string_view message = {});

}  // namespace crmapi::http
