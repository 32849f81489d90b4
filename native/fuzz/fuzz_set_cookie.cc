// Set-Cookie reader: a token it returns always satisfies the session token rule and was sent
// by the server as the session cookie's value.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "relay/sign_in_capture.h"
#include "vault/session_token.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::string> headers;
  while (input.remaining_bytes() > 0 && headers.size() < 8) headers.push_back(input.ConsumeRandomLengthString(1100));

  if (const auto token = kcrm::relay::session_token_from_cookies(headers)) {
    if (!kcrm::vault::is_valid_session_token(*token)) std::abort();
    bool sent = false;
    for (const auto& header : headers) sent |= header.find("kalderovin_session=" + *token) != std::string::npos;
    if (!sent) std::abort();
  }
  if (!headers.empty()) {
    if (const auto token = kcrm::relay::session_token_from_header(headers.front())) {
      if (*token != headers.front() || !kcrm::vault::is_valid_session_token(*token)) std::abort();
    }
  }
  return 0;
}
