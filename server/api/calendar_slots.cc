/*
 * Turns a station's weekly schedule into bookable start times in Moscow time and checks single
 * intervals against it. Weekdays and day starts come from the fixed Moscow offset and
 * core::moscow_day_start. each_free_slot walks the horizon day by day and step by step. It filters
 * each start through the station-wide blocks and the master's hours, then offers it on each bay
 * whose own bookings leave it clear. free_slots, free_slots_on and free_days only collect from
 * that walk; the remaining functions convert slot ids, week-day lists and the stored schedule.
 */
#include "api/calendar_slots.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "core/time.h"

namespace crmapi::api {

namespace {

constexpr std::int64_t kMinuteMs = 60LL * 1000;

// Division rounding toward negative infinity, so instants before 1970 land on the day that holds
// them: floor_div(-1, kDayMs) is 0 - 1 = -1, where plain / gives 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool overlaps(const BusyInterval& busy, std::int64_t starts, std::int64_t ends) {
  // Half-open overlap: intervals that only touch do not clash, so a booking ending at 10:00 leaves
  // a 10:00 start free.
  return busy.starts_at < ends && busy.ends_at > starts;
}

}  // namespace

int moscow_weekday(std::int64_t epoch_ms) {
  // Shifting by the offset before dividing counts whole Moscow days since the epoch; day 0 gives
  // (0 + 3) % 7 + 1 = 4, and day -1 gives 3, the second modulo keeping negative days in range.
  std::int64_t days = floor_div(epoch_ms + core::kMoscowOffsetMs, core::kDayMs);
  // 1 January 1970 was a Thursday.
  return static_cast<int>(((days + 3) % 7 + 7) % 7) + 1;
}

int moscow_minute(std::int64_t epoch_ms) {
  // Whole minutes, truncated: 09:30:59 gives 570.
  return static_cast<int>((epoch_ms - core::moscow_day_start(epoch_ms)) / kMinuteMs);
}

bool within_working_hours(const Schedule& schedule, std::int64_t starts_at, std::int64_t ends_at) {
  if (ends_at <= starts_at) return false;
  std::int64_t day = core::moscow_day_start(starts_at);
  // Both the weekday and the closing bound come from the start's day, so an interval running past
  // midnight fails unless closes_minute exceeds 1440.
  if (std::find(schedule.week_days.begin(), schedule.week_days.end(), moscow_weekday(starts_at)) ==
      schedule.week_days.end()) {
    return false;
  }
  // With opening 540 and closing 1080, 17:00 to 18:00 passes because the end may equal closing,
  // while 17:30 to 18:30 fails.
  return starts_at >= day + schedule.opens_minute * kMinuteMs && ends_at <= day + schedule.closes_minute * kMinuteMs;
}

bool on_step_grid(const Schedule& schedule, std::int64_t starts_at) {
  // Offset from opening on the start's Moscow day; with opening 540 and step 60, 10:30 gives 90
  // minutes, not a multiple of 60. Closing time and weekday are not checked here.
  std::int64_t offset = starts_at - core::moscow_day_start(starts_at) - schedule.opens_minute * kMinuteMs;
  // The step test comes before the modulo, so a zero or negative step returns false instead of
  // dividing by zero.
  return offset >= 0 && schedule.step_minutes > 0 && offset % (schedule.step_minutes * kMinuteMs) == 0;
}

bool master_hours_cover(const MasterHours& hours, std::int64_t starts_at, std::int64_t ends_at) {
  if (ends_at <= starts_at) return false;
  std::int64_t day = core::moscow_day_start(starts_at);
  // Rejects intervals ending after the next Moscow midnight, so a slot never spans two of the
  // master's days.
  if (ends_at > day + core::kDayMs) return false;
  if (std::find(hours.week_days.begin(), hours.week_days.end(), moscow_weekday(starts_at)) == hours.week_days.end()) {
    return false;
  }
  // Days off match only by exact equality with the computed Moscow midnight.
  if (std::find(hours.days_off.begin(), hours.days_off.end(), day) != hours.days_off.end()) return false;
  if (starts_at < day + hours.opens_minute * kMinuteMs || ends_at > day + hours.closes_minute * kMinuteMs) return false;
  // A break counts only when both ends are set; the overlap is half-open, so with a break of 780
  // to 840 a slot from 12:00 to 13:00 is allowed.
  if (hours.break_start_minute && hours.break_end_minute) {
    std::int64_t lunch_starts = day + *hours.break_start_minute * kMinuteMs;
    std::int64_t lunch_ends = day + *hours.break_end_minute * kMinuteMs;
    if (starts_at < lunch_ends && ends_at > lunch_starts) return false;
  }
  return true;
}

namespace {

// Calls `take` for each free slot of the horizon (or of the one day `only_day`) in time order, then bay
// order, until it answers false.
template <typename Take>
void each_free_slot(const SlotSearch& search, std::optional<std::int64_t> only_day, Take take) {
  const Schedule& schedule = search.schedule;
  // A non-positive step would never advance the minute loop; with no bays or no length there is
  // nothing to offer.
  if (schedule.step_minutes <= 0 || search.duration_min <= 0 || search.bays.empty()) return;
  std::unordered_map<std::string, std::vector<const BusyInterval*>> busy_by_bay;
  // Bookings are grouped once so each bay checks only its own; bookings of resources that are not
  // bays are never consulted.
  for (const BusyInterval& busy : search.busy) busy_by_bay[busy.resource_id].push_back(&busy);
  std::int64_t today = core::moscow_day_start(search.now);
  std::int64_t length = search.duration_min * kMinuteMs;
  for (int d = 0; d < schedule.horizon_days; ++d) {
    std::int64_t day = today + d * core::kDayMs;  // Moscow keeps one offset all year
    // only_day must equal a computed Moscow midnight exactly; any other value yields nothing.
    if (only_day && *only_day != day) continue;
    if (std::find(schedule.week_days.begin(), schedule.week_days.end(), moscow_weekday(day)) ==
        schedule.week_days.end()) {
      continue;
    }
    // The last start is the one whose slot still ends by closing: opening 540, closing 1080, step
    // 60, duration 90 gives starts 540 through 960, since 1020 + 90 passes 1080.
    for (int minute = schedule.opens_minute; minute + search.duration_min <= schedule.closes_minute;
         minute += schedule.step_minutes) {
      std::int64_t starts = day + minute * kMinuteMs;
      // A start equal to now is skipped.
      if (starts <= search.now) continue;
      std::int64_t ends = starts + length;
      // Blocked intervals ignore resource_id and close the start on every bay.
      bool blocked = std::any_of(search.blocked.begin(), search.blocked.end(),
                                 [&](const BusyInterval& b) { return overlaps(b, starts, ends); });
      if (blocked) continue;
      // Checked once per start, before the bays, since the master goes along whichever bay is
      // chosen.
      if (search.master && !master_hours_cover(*search.master, starts, ends)) continue;
      for (const Bay& bay : search.bays) {
        auto own = busy_by_bay.find(bay.id);
        if (own != busy_by_bay.end() &&
            std::any_of(own->second.begin(), own->second.end(),
                        [&](const BusyInterval* b) { return overlaps(*b, starts, ends); })) {
          continue;
        }
        // A false from take ends the whole walk, not only the current day.
        if (!take(FreeSlot{bay.id, bay.name, starts})) return;
      }
    }
  }
}

}  // namespace

std::vector<FreeSlot> free_slots(const SlotSearch& search, std::size_t limit) {
  std::vector<FreeSlot> out;
  // Needed because the collector pushes before it compares, so limit 0 would still return one
  // slot.
  if (limit == 0) return out;
  each_free_slot(search, std::nullopt, [&](FreeSlot slot) {
    out.push_back(std::move(slot));
    return out.size() < limit;
  });
  return out;
}

std::vector<FreeSlot> free_slots(const Schedule& schedule, const std::vector<Bay>& bays,
                                 const std::vector<BusyInterval>& busy, std::int64_t now, int duration_min,
                                 std::size_t limit) {
  return free_slots(SlotSearch{schedule, bays, busy, {}, now, duration_min, std::nullopt}, limit);
}

std::vector<FreeSlot> free_slots_on(const SlotSearch& search, std::int64_t day_start) {
  std::vector<FreeSlot> out;
  each_free_slot(search, day_start, [&](FreeSlot slot) {
    out.push_back(std::move(slot));
    return true;
  });
  return out;
}

std::vector<FreeDay> free_days(const SlotSearch& search) {
  std::vector<FreeDay> days;
  each_free_slot(search, std::nullopt, [&](const FreeSlot& slot) {
    std::int64_t day = core::moscow_day_start(slot.starts_at);
    // Slots arrive in time order, so a day's slots are consecutive and comparing with the last
    // entry groups them; days without a free slot never appear.
    if (days.empty() || days.back().day_start != day) days.push_back({day, 0});
    ++days.back().slots;
    return true;
  });
  return days;
}

std::string slot_id(const std::string& resource_id, std::int64_t starts_at) {
  return resource_id + "~" + std::to_string(starts_at);
}

std::optional<SlotRef> parse_slot_id(std::string_view id) {
  // The last tilde splits the id, so a resource id holding a tilde still parses: "a~b~120000"
  // gives resource "a~b" and start 120000.
  auto mark = id.rfind('~');
  if (mark == std::string_view::npos || mark == 0 || mark + 1 >= id.size()) return std::nullopt;
  std::string_view number = id.substr(mark + 1);
  std::int64_t starts = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), starts);
  // The whole tail must be digits; from_chars fails on overflow, and a minus sign or zero is
  // caught by the positive check.
  if (error != std::errc() || end != number.data() + number.size() || starts <= 0) return std::nullopt;
  return SlotRef{std::string(id.substr(0, mark)), starts};
}

std::vector<int> parse_week_days(std::string_view text) {
  std::vector<int> days;
  while (!text.empty()) {
    auto comma = text.find(',');
    std::string_view piece = text.substr(0, comma);
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    int day = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), day);
    // Empty, non-numeric or out-of-range pieces are dropped silently: "5, 1,x,5,9" ends as {1, 5}
    // after the sort and dedupe below.
    if (error == std::errc() && end == piece.data() + piece.size() && day >= 1 && day <= 7) days.push_back(day);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  return days;
}

std::string week_days_text(const std::vector<int>& days) {
  std::string text;
  for (int day : days) {
    if (!text.empty()) text += ",";
    text += std::to_string(day);
  }
  return text;
}

Schedule load_schedule(store::Connection& db, const std::string& station_id) {
  Schedule schedule;
  auto query = db.prepare(
      "SELECT enabled, week_days, opens_minute, closes_minute, step_minutes, duration_min, horizon_days "
      "FROM schedule_settings WHERE station_id = ?1");
  query.bind(1, station_id);
  // With no row every Schedule default stays; with a row every field is overwritten, and a
  // week_days text with no valid piece leaves no working days.
  if (query.step()) {
    schedule.enabled = query.integer(0) != 0;
    schedule.week_days = parse_week_days(query.text(1));
    schedule.opens_minute = static_cast<int>(query.integer(2));
    schedule.closes_minute = static_cast<int>(query.integer(3));
    schedule.step_minutes = static_cast<int>(query.integer(4));
    schedule.duration_min = static_cast<int>(query.integer(5));
    schedule.horizon_days = static_cast<int>(query.integer(6));
  }
  query.run();
  return schedule;
}

nlohmann::json schedule_json(const Schedule& schedule) {
  // Week days go out as the comma text parse_week_days reads; the timezone is a fixed label
  // because every time here is Moscow time.
  return {{"enabled", schedule.enabled},
          {"weekDays", week_days_text(schedule.week_days)},
          {"opensMinute", schedule.opens_minute},
          {"closesMinute", schedule.closes_minute},
          {"stepMinutes", schedule.step_minutes},
          {"durationMin", schedule.duration_min},
          {"horizonDays", schedule.horizon_days},
          {"timezone", "Europe/Moscow"}};
}

}  // namespace crmapi::api
