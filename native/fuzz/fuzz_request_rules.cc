// Method and path validation: whatever the page sends, a path that passes never moves the
// request off the CRM API origin.
#include <curl/curl.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "relay/http_exchange.h"
#include "relay/request_rules.h"

namespace {

// A non-default port lets the checks below tell host and port apart in what libcurl parses.
constexpr std::string_view kOrigin = "https://api.kalderovin.test:8443";

void expect(bool condition) {
  if (!condition) std::abort();
}

// Empty when libcurl has no such part, so the user check passes when the URL carries no user.
std::string url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return {};
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line is the method and the rest, newlines included, is the path; without a newline
  // the path is empty.
  const auto split = input.find('\n');
  const std::string_view method = input.substr(0, split);
  const std::string_view path = split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);

  (void)kcrm::relay::check_method(method);
  // The method check only runs and its result is discarded; only paths the validator accepts reach
  // the origin checks.
  if (!kcrm::relay::is_valid_path(path)) return 0;
  expect(path.front() == '/' && !path.starts_with("//") && path.find("..") == std::string_view::npos);

  const std::string sent = kcrm::relay::encode_request_url(std::string(kOrigin) + std::string(path));
  CURLU* url = curl_url();
  // CURLU_PATH_AS_IS keeps libcurl from normalising dot segments; a URL it cannot parse is not
  // checked.
  if (curl_url_set(url, CURLUPART_URL, sent.c_str(), CURLU_PATH_AS_IS) == CURLUE_OK) {
    expect(url_part(url, CURLUPART_SCHEME) == "https");
    expect(url_part(url, CURLUPART_HOST) == "api.kalderovin.test");
    expect(url_part(url, CURLUPART_PORT) == "8443");
    expect(url_part(url, CURLUPART_USER).empty());
  }
  curl_url_cleanup(url);
  return 0;
}
