/*
 * Holds the scheduling rules for masters: validating a shift, testing whether a booking fits one
 * and loading a master's shift. The shift is the personal row, else the station schedule with no
 * break. It also lists days off and gives the staff status order. master_conflict combines these,
 * checking the shift, then a day off, then overlapping appointments.
 */
#include "api/staff_rules.h"

#include <algorithm>

#include "core/time.h"

namespace crmapi::api {

namespace {

constexpr std::int64_t kMinuteMs = 60LL * 1000;

}  // namespace

std::optional<std::string> shift_problem(const Shift& shift) {
  // Duplicate week days pass; only emptiness and the 1 to 7 range are tested.
  if (shift.week_days.empty()) return "INVALID_WEEK_DAYS";
  for (int day : shift.week_days) {
    if (day < 1 || day > 7) return "INVALID_WEEK_DAYS";
  }
  // Minutes count from the Moscow day start. Closing at 1440 means midnight, so a shift cannot
  // cross it.
  if (shift.opens_minute < 0 || shift.closes_minute > 1440 || shift.closes_minute <= shift.opens_minute) {
    return "INVALID_SHIFT_HOURS";
  }
  if (shift.break_start_minute.has_value() != shift.break_end_minute.has_value()) return "INVALID_BREAK";
  // A break may touch the opening or closing minute but must lie within the hours and last at
  // least one minute.
  if (shift.break_start_minute) {
    if (*shift.break_start_minute < shift.opens_minute || *shift.break_end_minute > shift.closes_minute ||
        *shift.break_end_minute <= *shift.break_start_minute) {
      return "INVALID_BREAK";
    }
  }
  return std::nullopt;
}

bool shift_covers(const Shift& shift, std::int64_t starts_at, std::int64_t ends_at) {
  if (ends_at <= starts_at) return false;
  if (std::find(shift.week_days.begin(), shift.week_days.end(), moscow_weekday(starts_at)) == shift.week_days.end()) {
    return false;
  }
  std::int64_t day = core::moscow_day_start(starts_at);
  // The booking must fit the hours of the Moscow day it starts on. With hours 540 to 1080, a
  // booking from 17:00 to 18:00 fits, but 17:30 to 18:30 does not.
  if (starts_at < day + shift.opens_minute * kMinuteMs || ends_at > day + shift.closes_minute * kMinuteMs) {
    return false;
  }
  if (shift.break_start_minute && shift.break_end_minute) {
    std::int64_t break_start = day + *shift.break_start_minute * kMinuteMs;
    std::int64_t break_end = day + *shift.break_end_minute * kMinuteMs;
    // Intervals are half-open, so with a break from 780 to 840, a booking ending at 13:00 fits,
    // but 12:30 to 13:30 does not.
    if (starts_at < break_end && ends_at > break_start) return false;
  }
  return true;
}

// The station schedule carries no break.
Shift shift_of_schedule(const Schedule& schedule) {
  return Shift{schedule.week_days, schedule.opens_minute, schedule.closes_minute, std::nullopt, std::nullopt};
}

// Steps go CONFIRMED, ARRIVED, IN_PROGRESS, DONE. DONE and any other status have no next step.
std::optional<std::string> next_staff_status(std::string_view status) {
  if (status == "CONFIRMED") return "ARRIVED";
  if (status == "ARRIVED") return "IN_PROGRESS";
  if (status == "IN_PROGRESS") return "DONE";
  return std::nullopt;
}

Shift master_shift(store::Connection& db, const std::string& station_id, const std::string& master_id) {
  auto query = db.prepare(
      "SELECT week_days, opens_minute, closes_minute, break_start_minute, break_end_minute FROM master_shifts "
      "WHERE master_id = ?1 AND station_id = ?2");
  query.bind(1, master_id).bind(2, station_id);
  // A master without a personal row works the station's hours.
  if (!query.step()) return shift_of_schedule(load_schedule(db, station_id));
  Shift shift{parse_week_days(query.text(0)), static_cast<int>(query.integer(1)), static_cast<int>(query.integer(2)),
              std::nullopt, std::nullopt};
  if (!query.is_null(3)) shift.break_start_minute = static_cast<int>(query.integer(3));
  if (!query.is_null(4)) shift.break_end_minute = static_cast<int>(query.integer(4));
  query.run();
  return shift;
}

std::vector<std::string> master_days_off(store::Connection& db, const std::string& master_id,
                                         const std::string& from_date) {
  std::vector<std::string> days;
  // from_date is inclusive, and rows are selected by master only, not by station.
  auto query = db.prepare("SELECT day FROM master_days_off WHERE master_id = ?1 AND day >= ?2 ORDER BY day");
  query.bind(1, master_id).bind(2, from_date);
  while (query.step()) days.push_back(query.text(0));
  return days;
}

std::optional<std::string> master_conflict(store::Connection& db, const std::string& station_id,
                                           const std::string& master_id, std::int64_t starts_at,
                                           std::int64_t ends_at, const std::string& appointment_id) {
  Shift shift = master_shift(db, station_id, master_id);
  if (!shift_covers(shift, starts_at, ends_at)) return "MASTER_UNAVAILABLE";
  // Only the day the booking starts on is checked for a day off.
  auto day_off = db.prepare("SELECT 1 FROM master_days_off WHERE master_id = ?1 AND day = ?2");
  day_off.bind(1, master_id).bind(2, moscow_date(starts_at));
  if (day_off.has_row()) return "MASTER_UNAVAILABLE";
  // Excluding appointment_id keeps an edited appointment from clashing with itself, and
  // back-to-back bookings do not overlap. DONE appointments still count as busy here.
  auto busy = db.prepare(
      "SELECT 1 FROM appointments WHERE station_id = ?1 AND master_id = ?2 AND id <> ?3 AND status <> 'CANCELLED' "
      "AND starts_at < ?5 AND ends_at > ?4");
  busy.bind(1, station_id).bind(2, master_id).bind(3, appointment_id).bind(4, starts_at).bind(5, ends_at);
  if (busy.has_row()) return "MASTER_BUSY";
  return std::nullopt;
}

}  // namespace crmapi::api
