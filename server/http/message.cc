/*
 * Holds the plain request and response helpers that routes share. It maps method names, looks up
 * headers and query parameters, and applies percent-coding. Every JSON or error reply is built
 * through json_reply.
 */
#include "http/message.h"

#include <nlohmann/json.hpp>

namespace crmapi::http {

Method method_from_text(std::string_view text) {
  // Case-sensitive: "get" maps to Method::Other.
  if (text == "GET") return Method::Get;
  if (text == "HEAD") return Method::Head;
  if (text == "POST") return Method::Post;
  if (text == "PUT") return Method::Put;
  if (text == "PATCH") return Method::Patch;
  if (text == "DELETE") return Method::Delete;
  return Method::Other;
}

// Header names are matched exactly, so stored names and `lower_name` must both be lowercase. An
// absent header gives an empty view, the same as an empty value.
std::string_view Request::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers) {
    if (name == lower_name) return value;
  }
  return {};
}

std::optional<std::string> Request::query_param(std::string_view key) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    std::size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    std::size_t eq = pair.find('=');
    // A pair whose name does not decode is skipped. The first matching pair wins, and "a" with no
    // '=' yields an empty string. Example: query "a=1&b=x+y" gives "x y" for "b".
    auto name = percent_decode(pair.substr(0, eq), PlusIsSpace::Yes);
    if (!name || *name != key) continue;
    if (eq == std::string_view::npos) return std::string{};
    return percent_decode(pair.substr(eq + 1), PlusIsSpace::Yes);
  }
  return std::nullopt;
}

std::optional<std::string> percent_decode(std::string_view text, PlusIsSpace plus) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // A '%' needs two more characters: "%4" at the end fails, "%41" decodes. The output bytes
      // may be any value, not only UTF-8.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hex(text[i + 1]);
      int lo = hex(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plus == PlusIsSpace::Yes) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    // Only unreserved characters stay as they are; anything else, space included, becomes
    // uppercase hex, so "a b" gives "a%20b".
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~';
    if (plain) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 0x0F]);
    }
  }
  return out;
}

Response json_reply(int status, const nlohmann::json& body) {
  Response response;
  response.status = status;
  // The replace handler puts U+FFFD in place of invalid UTF-8 in strings, so dumping does not
  // throw.
  response.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return response;
}

Response error_reply(int status, std::string_view code, std::string_view message) {
  nlohmann::json body = {{"error", code}};
  // An empty message leaves the "message" key out of the reply.
  if (!message.empty()) body["message"] = message;
  return json_reply(status, body);
}

}  // namespace crmapi::http
