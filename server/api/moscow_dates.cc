#include "api/moscow_dates.h"

#include "core/time.h"

namespace crmapi::api {

std::string moscow_date(std::int64_t epoch_ms) { return core::iso_moscow(epoch_ms).substr(0, 10); }

std::optional<std::int64_t> moscow_date_start(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (date[i] < '0' || date[i] > '9') return std::nullopt;
  }
  auto start = core::parse_iso8601(std::string(date) + "T00:00:00+03:00");
  // A date such as 2027-02-30 would roll over into March: only a date that reads back the same exists.
  if (!start || moscow_date(*start) != date) return std::nullopt;
  return start;
}

std::int64_t days_between(std::string_view from, std::string_view to) {
  return (moscow_date_start(to).value_or(0) - moscow_date_start(from).value_or(0)) / core::kDayMs;
}

std::string add_days(std::string_view date, std::int64_t days) {
  // Noon keeps the sum inside the right day.
  return moscow_date(moscow_date_start(date).value_or(0) + days * core::kDayMs + core::kDayMs / 2);
}

}  // namespace crmapi::api
