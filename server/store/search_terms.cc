/*
 * Turns a typed query into the LIKE patterns of SearchTerms.
 */
#include "store/search_terms.h"

#include "store/text_fold.h"

namespace crmapi::store {

namespace {

bool looks_like_phone(std::string_view query) {
  for (char c : query) {
    if (!((c >= '0' && c <= '9') || c == ' ' || c == '+' || c == '-' || c == '(' || c == ')')) return false;
  }
  return true;
}

}  // namespace

SearchTerms search_terms(std::string_view query) {
  SearchTerms terms;
  if (query.empty()) return terms;
  std::string folded = fold_text(query);
  terms.like = "%" + escape_like(folded) + "%";
  std::string compact;
  for (char c : folded) {
    if (c != ' ' && c != '-') compact.push_back(c);
  }
  terms.plate_like = "%" + escape_like(compact) + "%";
  std::string digits = digits_of(query);
  // For "8 (912) 345-67-89" the digits are 89123456789: eleven starting with 8, so phone_like
  // becomes %79123456789%; any letter, or fewer than three digits, leaves it empty.
  if (looks_like_phone(query) && digits.size() >= 3) {
    if (digits.size() == 11 && digits.front() == '8') digits.front() = '7';
    terms.phone_like = "%" + digits + "%";
  }
  return terms;
}

}  // namespace crmapi::store
