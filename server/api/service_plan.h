#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace crmapi::api {

// One maintenance item as stored: dates are Moscow "YYYY-MM-DD"; the due point only when given.
struct MaintenanceTerms {
  std::optional<std::int64_t> interval_km;
  std::optional<std::int64_t> interval_days;
  std::optional<std::int64_t> last_service_km;
  std::optional<std::string> last_service_at;
  std::optional<std::int64_t> due_km;
  std::optional<std::string> due_at;
};

// What the card shows of an item on a given day.
struct MaintenanceFigures {
  std::optional<std::int64_t> due_km;
  std::optional<std::string> due_at;
  std::optional<std::int64_t> km_remaining;
  std::optional<std::int64_t> days_remaining;
  std::optional<int> percent;  // 0 to 100
  bool overdue = false;
};

// Due = the given point, else last service + interval. Percent = the larger used share of the
// kilometres and of the days since the last service; overdue from the due date on (Moscow date) or
// at the due mileage.
MaintenanceFigures maintenance_figures(const MaintenanceTerms& terms, std::optional<std::int64_t> current_km,
                                       const std::string& today);

// The error code of terms that cannot be saved on `today` (INVALID_INTERVAL, LAST_SERVICE_IN_FUTURE,
// DUE_BEFORE_LAST_SERVICE, INVALID_DATE), or nothing.
std::optional<std::string> maintenance_terms_problem(const MaintenanceTerms& terms, const std::string& today);

}  // namespace crmapi::api
