#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.h"

namespace crmapi::http {

// The origin of the desktop client's own page (its in-process asset scheme).
inline constexpr std::string_view kDesktopPageOrigin = "kalderovin://localhost";

// Which pages may send state-changing requests: the web CRM origins and the desktop page. A request
// without `Origin` (a script, the desktop relay's session check) is not a page's and passes.
class OriginPolicy {
 public:
  explicit OriginPolicy(std::vector<std::string> web_origins);

  // 403 FOREIGN_ORIGIN for a request other than GET or HEAD whose `Origin` is none of the allowed.
  std::optional<Response> refusal(const Request& request) const;
  // 403 FOREIGN_ORIGIN for a WebSocket upgrade whose `Origin` is none of the allowed (a page of
  // another site must not open a realtime connection with the user's cookies).
  std::optional<Response> upgrade_refusal(const Request& request) const;

 private:
  std::vector<std::string> allowed_;  // in lower case
};

// "https://host[:port]" (or "http://"), lower case, nothing after the authority: the form an `Origin`
// header takes. Nothing for a text that is not one.
std::optional<std::string> normalise_origin(std::string_view text);

}  // namespace crmapi::http
