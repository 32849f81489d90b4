#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/calendar_slots.h"
#include "api/moscow_dates.h"
#include "store/db.h"

namespace crmapi::api {

// A master's working day: week days (1 Monday … 7 Sunday) and minutes after Moscow midnight, with an
// optional break inside it.
struct Shift {
  std::vector<int> week_days;
  int opens_minute = 540;
  int closes_minute = 1080;
  std::optional<int> break_start_minute;
  std::optional<int> break_end_minute;
};

// The error code of an impossible shift (INVALID_WEEK_DAYS, INVALID_SHIFT_HOURS, INVALID_BREAK), or
// nothing for a sound one.
std::optional<std::string> shift_problem(const Shift& shift);

// Whether [starts, ends) falls on a working day of the shift, inside its hours and clear of its break.
bool shift_covers(const Shift& shift, std::int64_t starts_at, std::int64_t ends_at);

// The station's working hours as a shift, for a master who has none of his own.
Shift shift_of_schedule(const Schedule& schedule);

// The one status an appointment may move to from `status` on the staff workspace:
// CONFIRMED → ARRIVED → IN_PROGRESS → DONE; nothing from DONE, CANCELLED or any other.
std::optional<std::string> next_staff_status(std::string_view status);

// The master's own shift, else the station's working hours.
Shift master_shift(store::Connection& db, const std::string& station_id, const std::string& master_id);
// The master's days off from a Moscow date on, as "YYYY-MM-DD".
std::vector<std::string> master_days_off(store::Connection& db, const std::string& master_id,
                                         const std::string& from_date);

// Why the master cannot take [starts, ends): MASTER_UNAVAILABLE (outside his shift, in his break or on
// a day off) or MASTER_BUSY (another live appointment of his overlaps), else nothing.
std::optional<std::string> master_conflict(store::Connection& db, const std::string& station_id,
                                           const std::string& master_id, std::int64_t starts_at,
                                           std::int64_t ends_at, const std::string& appointment_id);

}  // namespace crmapi::api
