/*
 * Decides which page origins may send state-changing requests or open WebSocket upgrades, by
 * comparing every `Origin` header, lower-cased, with a lower-cased allow list. normalise_origin
 * checks and lower-cases a configured origin text.
 */
#include "http/origin_policy.h"

#include <algorithm>

namespace crmapi::http {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::optional<std::string> normalise_origin(std::string_view text) {
  std::string origin = lower(text);
  std::size_t authority = 0;
  if (origin.rfind("https://", 0) == 0) {
    authority = 8;
  } else if (origin.rfind("http://", 0) == 0) {
    authority = 7;
  } else {
    return std::nullopt;
  }
  if (origin.size() == authority) return std::nullopt;
  for (std::size_t i = authority; i < origin.size(); ++i) {
    char c = origin[i];
    bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' ||
                   c == '[' || c == ']';
    if (!allowed) return std::nullopt;
  }
  return origin;
}

OriginPolicy::OriginPolicy(std::vector<std::string> web_origins) {
  for (const std::string& origin : web_origins) allowed_.push_back(lower(origin));
  // The desktop page origin is always allowed, whatever the web list holds.
  allowed_.emplace_back(kDesktopPageOrigin);
}

std::optional<Response> OriginPolicy::refusal(const Request& request) const {
  // GET and HEAD pass without any origin check.
  if (request.method == Method::Get || request.method == Method::Head) return std::nullopt;
  return upgrade_refusal(request);
}

std::optional<Response> OriginPolicy::upgrade_refusal(const Request& request) const {
  // Every Origin header must be an allowed one.
  for (const auto& [name, value] : request.headers) {
    // Each `Origin` header is checked, not only the first. Comparison is exact after lower-casing,
    // so a value with a trailing "/" is refused.
    if (name != "origin") continue;
    if (std::find(allowed_.begin(), allowed_.end(), lower(value)) == allowed_.end()) {
      return error_reply(403, "FOREIGN_ORIGIN", "Requests from this page origin are not accepted");
    }
  }
  return std::nullopt;
}

}  // namespace crmapi::http
