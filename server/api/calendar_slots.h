#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "store/db.h"

namespace crmapi::api {

// A station's working schedule; the defaults hold until the station saves its own.
struct Schedule {
  bool enabled = false;
  std::vector<int> week_days = {1, 2, 3, 4, 5, 6};  // 1 Monday … 7 Sunday
  int opens_minute = 540;
  int closes_minute = 1080;
  int step_minutes = 60;
  int duration_min = 60;
  int horizon_days = 21;
};

// A booked interval of one bay or master.
struct BusyInterval {
  std::string resource_id;
  std::int64_t starts_at = 0;
  std::int64_t ends_at = 0;
};

struct Bay {
  std::string id;
  std::string name;
};

struct FreeSlot {
  std::string resource_id;
  std::string resource_name;
  std::int64_t starts_at = 0;
};

// 1 Monday … 7 Sunday of the Moscow day that holds the instant.
int moscow_weekday(std::int64_t epoch_ms);

// Minutes after Moscow midnight of the instant.
int moscow_minute(std::int64_t epoch_ms);

// Whether [starts, ends) lies inside the working hours of one working Moscow day.
bool within_working_hours(const Schedule& schedule, std::int64_t starts_at, std::int64_t ends_at);

// Whether the start is one of the schedule's offered start times (opening plus whole steps).
bool on_step_grid(const Schedule& schedule, std::int64_t starts_at);

// The working time of the master who goes along with a slot: week days (1 Monday … 7 Sunday), hours
// in minutes after Moscow midnight with an optional lunch break, and his days off (Moscow midnights).
struct MasterHours {
  std::vector<int> week_days;
  int opens_minute = 0;
  int closes_minute = 1440;
  std::optional<int> break_start_minute;
  std::optional<int> break_end_minute;
  std::vector<std::int64_t> days_off;
};

// Whether [starts, ends) lies on one of the master's working days, inside his hours, clear of his
// lunch break and off his days off.
bool master_hours_cover(const MasterHours& hours, std::int64_t starts_at, std::int64_t ends_at);

// What a free slot must keep clear of: the bays' bookings, and bookings that block every bay at their
// time (those of the master who goes along with a moved appointment); with `master`, the slot must
// also fall within that master's working time.
struct SlotSearch {
  Schedule schedule;
  std::vector<Bay> bays;
  std::vector<BusyInterval> busy;
  std::vector<BusyInterval> blocked;
  std::int64_t now = 0;
  int duration_min = 60;
  std::optional<MasterHours> master = std::nullopt;
};

// Free start times of `duration_min` minutes on each bay, from after `now` to the end of the booking
// horizon, in time order and then in bay order; at most `limit` of them.
std::vector<FreeSlot> free_slots(const SlotSearch& search, std::size_t limit);
std::vector<FreeSlot> free_slots(const Schedule& schedule, const std::vector<Bay>& bays,
                                 const std::vector<BusyInterval>& busy, std::int64_t now, int duration_min,
                                 std::size_t limit);

// The free slots of one Moscow day (its midnight) of the horizon; none for a day outside it.
std::vector<FreeSlot> free_slots_on(const SlotSearch& search, std::int64_t day_start);

struct FreeDay {
  std::int64_t day_start = 0;  // Moscow midnight
  std::size_t slots = 0;
};
// The days of the horizon that have free slots, in order, with their number of slots.
std::vector<FreeDay> free_days(const SlotSearch& search);

// A slot's id names its bay and start: "<resource id>~<epoch ms>".
std::string slot_id(const std::string& resource_id, std::int64_t starts_at);
struct SlotRef {
  std::string resource_id;
  std::int64_t starts_at = 0;
};
std::optional<SlotRef> parse_slot_id(std::string_view id);

// The station's schedule from the database (defaults when it has none).
Schedule load_schedule(store::Connection& db, const std::string& station_id);
nlohmann::json schedule_json(const Schedule& schedule);

// "1,3,5" <-> {1,3,5}; unknown pieces are dropped, the list is sorted and free of repeats.
std::vector<int> parse_week_days(std::string_view text);
std::string week_days_text(const std::vector<int>& days);

}  // namespace crmapi::api
