/*
 * Builds the comparison keys for part numbers and brands: number_key drops spaces, tabs, hyphens
 * and dots and capitalises Latin letters, while brand_key only trims blanks at both ends and
 * capitalises.
 */
#include "api/catalogue_numbers.h"

namespace crmapi::api::catalogue {

namespace {

// Only ASCII a to z change, so bytes of multibyte UTF-8 letters pass through unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string number_key(std::string_view number) {
  std::string out;
  out.reserve(number.size());
  for (char c : number) {
    if (c == ' ' || c == '\t' || c == '-' || c == '.') continue;
    out += upper(c);
  }
  return out;
}

std::string brand_key(std::string_view brand) {
  std::size_t first = brand.find_first_not_of(" \t");
  // An all-blank or empty brand gives an empty key.
  if (first == std::string_view::npos) return {};
  std::size_t last = brand.find_last_not_of(" \t");
  std::string out;
  for (char c : brand.substr(first, last - first + 1)) out += upper(c);
  return out;
}

}  // namespace crmapi::api::catalogue
