/*
 * Checks and normalises text from clients: Russian phone numbers become +7 followed by ten digits,
 * and session tokens are checked by length and allowed characters.
 */
#include "core/phone.h"

namespace crmapi::core {

std::optional<std::string> normalise_phone(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
    } else if (c != ' ' && c != '(' && c != ')' && c != '-' && c != '+') {
      return std::nullopt;
    }
  }
  if (digits.size() == 10) return "+7" + digits;
  // "8 (978) 123-45-67" gives the digits 89781234567, which become +79781234567.
  if (digits.size() == 11 && (digits[0] == '7' || digits[0] == '8')) return "+7" + digits.substr(1);
  return std::nullopt;
}

bool is_valid_session_token(std::string_view token) {
  if (token.empty() || token.size() > 1023) return false;
  for (char c : token) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '%' || c == '-' ||
              c == '.' || c == '_' || c == '~';
    if (!ok) return false;
  }
  return true;
}

}  // namespace crmapi::core
