#pragma once

#include <string>
#include <string_view>

namespace crmapi::store {

// LIKE patterns (written with ESCAPE '\') for one typed search query, to compare with columns folded by
// crm_fold / crm_digits.
struct SearchTerms {
  std::string like;        // %folded query%
  std::string plate_like;  // %folded query without spaces and dashes%, for plates and VINs stripped alike
  std::string phone_like;  // %digits% when the query looks like a phone number (a leading 8 of eleven
                           // digits read as 7), else empty
};

// Empty terms for an empty query.
SearchTerms search_terms(std::string_view query);

}  // namespace crmapi::store
