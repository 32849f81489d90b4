/*
 * Pulls a session token out of a sign-in response, either from Set-Cookie values or from a single
 * header. A candidate is accepted only when vault::is_valid_session_token accepts it.
 */
#include "relay/sign_in_capture.h"

#include "relay/request_rules.h"
#include "vault/session_token.h"

namespace kcrm::relay {

namespace {

std::string_view trim(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string> session_token_from_cookies(const std::vector<std::string>& set_cookie_values) {
  const std::string prefix = std::string(kSessionCookieName) + "=";
  for (const std::string& raw : set_cookie_values) {
    // A value with any non-ASCII or control byte other than tab is skipped entirely; otherwise
    // surrounding whitespace is trimmed and the name must match exactly. For "<name>=abc; Path=/"
    // the candidate is "abc", cut at the first ';'. An invalid candidate moves on to the next
    // value.
    if (!is_visible_ascii(raw)) continue;
    const std::string_view value = trim(raw);
    if (!value.starts_with(prefix)) continue;
    std::string_view candidate = value.substr(prefix.size());
    candidate = candidate.substr(0, candidate.find(';'));
    if (vault::is_valid_session_token(candidate)) return std::string(candidate);
  }
  return std::nullopt;
}

std::optional<std::string> session_token_from_header(std::optional<std::string_view> header_value) {
  if (!header_value || !is_visible_ascii(*header_value) || !vault::is_valid_session_token(*header_value)) {
    return std::nullopt;
  }
  return std::string(*header_value);
}

}  // namespace kcrm::relay
