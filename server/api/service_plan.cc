/*
 * Derives a maintenance item's due point, what remains before it and how much of the interval is
 * used on a given day. It also checks terms before they are saved. The two functions are
 * independent; dates are "YYYY-MM-DD" strings, counted with add_days and days_between.
 */
#include "api/service_plan.h"

#include <algorithm>
#include <cmath>

#include "api/moscow_dates.h"

namespace crmapi::api {

MaintenanceFigures maintenance_figures(const MaintenanceTerms& terms, std::optional<std::int64_t> current_km,
                                       const std::string& today) {
  MaintenanceFigures out;
  out.due_km = terms.due_km;
  if (!out.due_km && terms.last_service_km && terms.interval_km) out.due_km = *terms.last_service_km + *terms.interval_km;
  out.due_at = terms.due_at;
  if (!out.due_at && terms.last_service_at && terms.interval_days) {
    out.due_at = add_days(*terms.last_service_at, *terms.interval_days);
  }

  std::optional<double> used;
  // Keeps the larger share; the first call sets it. Example: last service at 10000 km, interval
  // 15000, now 19000 gives 0.6, and 73 of 365 days gives 0.2, so percent is 60.
  auto take = [&used](double share) { used = std::max(used.value_or(share), share); };
  if (out.due_km && current_km) {
    out.km_remaining = *out.due_km - *current_km;
    // Needs a last service below the due mileage, so the divisor is positive.
    if (terms.last_service_km && *out.due_km > *terms.last_service_km) {
      take(static_cast<double>(*current_km - *terms.last_service_km) /
           static_cast<double>(*out.due_km - *terms.last_service_km));
    }
  }
  if (out.due_at) {
    out.days_remaining = days_between(today, *out.due_at);
    if (terms.last_service_at) {
      std::int64_t span = days_between(*terms.last_service_at, *out.due_at);
      if (span > 0) take(static_cast<double>(days_between(*terms.last_service_at, today)) / static_cast<double>(span));
    }
  }
  // The due day itself counts as overdue, as does exactly reaching the due mileage.
  out.overdue = (out.days_remaining && *out.days_remaining <= 0) || (out.km_remaining && *out.km_remaining <= 0);
  // Shares below 0 (mileage under the last service) or above 1 are clamped to 0 and 100. With no
  // share computed, percent stays empty.
  if (used) out.percent = static_cast<int>(std::clamp(std::lround(*used * 100.0), 0L, 100L));
  if (out.overdue) out.percent = 100;
  return out;
}

std::optional<std::string> maintenance_terms_problem(const MaintenanceTerms& terms, const std::string& today) {
  if ((terms.interval_km && *terms.interval_km <= 0) || (terms.interval_days && *terms.interval_days <= 0)) {
    return "INVALID_INTERVAL";
  }
  if ((terms.last_service_at && !moscow_date_start(*terms.last_service_at)) ||
      (terms.due_at && !moscow_date_start(*terms.due_at))) {
    return "INVALID_DATE";
  }
  // Plain string comparison gives date order for "YYYY-MM-DD". The first failing rule, in this
  // order, names the error; a due point equal to the last service passes.
  if (terms.last_service_at && *terms.last_service_at > today) return "LAST_SERVICE_IN_FUTURE";
  if (terms.due_km && terms.last_service_km && *terms.due_km < *terms.last_service_km) return "DUE_BEFORE_LAST_SERVICE";
  if (terms.due_at && terms.last_service_at && *terms.due_at < *terms.last_service_at) return "DUE_BEFORE_LAST_SERVICE";
  return std::nullopt;
}

}  // namespace crmapi::api
