/*
 * Accepts a token only when it is 1 to kMaxTokenLength characters long and every character is an
 * ASCII letter, a digit, or one of %, -, ., _ and ~.
 */
#include "vault/session_token.h"

#include <algorithm>

namespace kcrm::vault {

bool is_valid_session_token(std::string_view token) {
  if (token.empty() || token.size() > kMaxTokenLength) return false;
  return std::all_of(token.begin(), token.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '%' || c == '-' ||
           c == '.' || c == '_' || c == '~';
  });
}

}  // namespace kcrm::vault
