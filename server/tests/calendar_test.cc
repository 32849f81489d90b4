/*
 * Tests the calendar in two layers. The pure slot functions of api/calendar_slots are fed fixed
 * instants built from kMonday. Their results are checked against tables of expected starts,
 * weekdays and coverage. The HTTP tests each build a CalendarStation and book, move, cancel and
 * configure through the native CRM routes. Some also write to the database directly, to plant
 * history, branches or rows that skip the API's checks. Times are epoch milliseconds inside the
 * test and Moscow ISO text on the wire, converted with core::iso_moscow and core::parse_iso8601.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "api/calendar_slots.h"
#include "tests/calendar_fixture.h"

namespace crmapi::testing {
namespace {

using api::BusyInterval;
using api::Schedule;
using nlohmann::json;

constexpr std::int64_t kMinute = 60LL * 1000;

// Monday 7 December 2026, 00:00 Moscow.
const std::int64_t kMonday = *core::parse_iso8601("2026-12-07T00:00:00+03:00");

// The instant a number of days after kMonday, at a Moscow hour and minute. For example, at(1, 9,
// 30) is kMonday plus one day plus 570 minutes.
std::int64_t at(int day, int hour, int minute = 0) { return kMonday + day * core::kDayMs + (hour * 60 + minute) * kMinute; }

TEST(CalendarSlots, WeekdaysAndWorkingHoursFollowMoscowTime) {
  Schedule schedule;  // Monday to Saturday, 09:00–18:00
  // Intervals are judged whole. Touching opening or closing time is inside, but starting before
  // opening, ending after closing or crossing midnight is not.
  struct Case {
    std::int64_t starts, ends;
    int weekday;
    bool inside;
  } cases[] = {
      {at(0, 9), at(0, 10), 1, true},
      {at(0, 17), at(0, 18), 1, true},
      {at(0, 8, 30), at(0, 9, 30), 1, false},     // starts before opening
      {at(0, 17, 30), at(0, 18, 30), 1, false},   // ends after closing
      {at(5, 12), at(5, 13), 6, true},            // Saturday
      {at(6, 12), at(6, 13), 7, false},           // Sunday is off
      {at(0, 23, 30), at(1, 0, 30), 1, false},    // crosses midnight
  };
  for (const Case& c : cases) {
    EXPECT_EQ(api::moscow_weekday(c.starts), c.weekday) << core::iso_moscow(c.starts);
    EXPECT_EQ(api::within_working_hours(schedule, c.starts, c.ends), c.inside) << core::iso_moscow(c.starts);
  }
  // 22:00 UTC on Sunday is already Monday 01:00 in Moscow.
  EXPECT_EQ(api::moscow_weekday(*core::parse_iso8601("2026-12-06T22:00:00Z")), 1);
}

TEST(CalendarSlots, FreeSlotsSkipBusyBaysClosedDaysAndThePast) {
  Schedule schedule;
  schedule.horizon_days = 7;
  std::vector<api::Bay> bays = {{"a", "Пост А"}, {"b", "Пост Б"}};
  std::vector<BusyInterval> busy = {{"a", at(0, 12), at(0, 13, 30)}, {"b", at(0, 15), at(0, 18)}};
  // Now is 10:30 on Monday, so Monday's first start is 11:00. Bay a is busy 12:00–13:30, which
  // also takes its 13:00 start. Bay b is busy from 15:00 to closing.
  auto slots = api::free_slots(schedule, bays, busy, at(0, 10, 30), 60, 1000);

  std::vector<std::pair<std::string, std::int64_t>> monday;
  for (const auto& slot : slots) {
    if (slot.starts_at < at(1, 0)) monday.emplace_back(slot.resource_id, slot.starts_at);
  }
  // Ordered by start time, then by bay.
  std::vector<std::pair<std::string, std::int64_t>> expected = {
      {"a", at(0, 11)}, {"b", at(0, 11)}, {"b", at(0, 12)}, {"b", at(0, 13)}, {"a", at(0, 14)}, {"b", at(0, 14)},
      {"a", at(0, 15)}, {"a", at(0, 16)}, {"a", at(0, 17)}};
  EXPECT_EQ(monday, expected);
  for (const auto& slot : slots) {
    EXPECT_NE(api::moscow_weekday(slot.starts_at), 7) << "Sunday is not a working day";
    EXPECT_LT(slot.starts_at, kMonday + 7 * core::kDayMs) << "past the horizon";
  }
  // Six working days of the horizon, 9 starts a day on two bays, minus Monday's past and busy ones.
  EXPECT_EQ(slots.size(), 5u * 18 + 9);
}

TEST(CalendarSlots, DurationStepAndLimitShapeTheOffer) {
  Schedule schedule;
  schedule.step_minutes = 30;
  schedule.horizon_days = 1;
  std::vector<api::Bay> bays = {{"a", "Пост А"}};
  // Thirty-minute steps and a 90-minute job give starts from 09:00 to 16:30, which is 16 starts. A
  // limit argument of 3 cuts the list to three.
  auto slots = api::free_slots(schedule, bays, {}, at(0, 0), 90, 1000);
  ASSERT_FALSE(slots.empty());
  EXPECT_EQ(slots.front().starts_at, at(0, 9));
  EXPECT_EQ(slots.back().starts_at, at(0, 16, 30));  // 16:30 + 90 min ends at closing
  EXPECT_EQ(slots.size(), 16u);
  EXPECT_EQ(api::free_slots(schedule, bays, {}, at(0, 0), 90, 3).size(), 3u);
  // 09:30 lies on the 30-minute grid; 09:20 does not.
  EXPECT_TRUE(api::on_step_grid(schedule, at(0, 9, 30)));
  EXPECT_FALSE(api::on_step_grid(schedule, at(0, 9, 20)));
}

TEST(CalendarSlots, SlotIdsAndWeekDaysRoundTrip) {
  // A slot id packs a bay and a start into one string and parses back. Empty parts, a missing
  // separator, and a non-numeric or negative start are refused.
  auto ref = api::parse_slot_id(api::slot_id("bay-1", 1234567));
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->resource_id, "bay-1");
  EXPECT_EQ(ref->starts_at, 1234567);
  for (const char* bad : {"", "bay", "~123", "bay~", "bay~12x", "bay~-5"}) EXPECT_FALSE(api::parse_slot_id(bad)) << bad;
  // Week days are parsed leniently: the result is sorted, duplicates are merged, and 9 and x are
  // dropped.
  EXPECT_EQ(api::parse_week_days("5, 1,1,9,x,3"), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(api::week_days_text({1, 3, 5}), "1,3,5");
  EXPECT_TRUE(api::parse_week_days("").empty());
}

TEST(CalendarSlots, BlockedIntervalsDaysAndOneDayShapeTheOffer) {
  Schedule schedule;  // Monday to Saturday, 09:00–18:00, hourly
  schedule.horizon_days = 14;
  // In order: the schedule, two bays, bay a busy all of Tuesday, an interval keyed "m" from 12:00
  // to 14:00 on Tuesday, now at Monday 16:30, 60-minute jobs, and no master hours.
  api::SlotSearch search{schedule, {{"a", "Пост А"}, {"b", "Пост Б"}}, {{"a", at(1, 9), at(1, 18)}},
                         {{"m", at(1, 12), at(1, 14)}}, at(0, 16, 30), 60, std::nullopt};
  struct Case {
    const char* what;
    int day;
    std::vector<std::pair<std::string, int>> first;  // bay and hour of the first slots
    std::size_t count;
  } cases[] = {
      {"today after now", 0, {{"a", 17}, {"b", 17}}, 2},
      {"bay a busy all day, the master blocks 12 and 13 everywhere", 1, {{"b", 9}, {"b", 10}, {"b", 11}, {"b", 14}}, 7},
      {"a plain day", 2, {{"a", 9}, {"b", 9}, {"a", 10}}, 18},
      {"Sunday", 6, {}, 0},
      {"next week", 9, {{"a", 9}}, 18},
      {"past the horizon", 14, {}, 0},
  };
  // Day 0 keeps only the 17:00 starts after now. On day 1, bay b keeps 9 to 17 minus 12 and 13,
  // which is seven starts. A plain day has 9 starts on each of the two bays.
  for (const Case& c : cases) {
    auto slots = api::free_slots_on(search, kMonday + c.day * core::kDayMs);
    EXPECT_EQ(slots.size(), c.count) << c.what;
    for (std::size_t i = 0; i < c.first.size() && i < slots.size(); ++i) {
      EXPECT_EQ(slots[i].resource_id, c.first[i].first) << c.what << " #" << i;
      EXPECT_EQ(slots[i].starts_at, at(c.day, c.first[i].second)) << c.what << " #" << i;
    }
  }
  // Every day of the horizon with free slots is listed once, with as many slots as that day offers.
  auto days = api::free_days(search);
  // Days 0 to 13, minus the Sundays at days 6 and 13, leave 12. Day 13 being off is why the last
  // listed day is day 12.
  ASSERT_EQ(days.size(), 12u);  // 14 days from Monday: two Sundays off
  EXPECT_EQ(days.front().day_start, kMonday);
  EXPECT_EQ(days.back().day_start, at(12, 0));  // the last day, a Sunday, is off
  for (const auto& day : days) EXPECT_EQ(day.slots, api::free_slots_on(search, day.day_start).size());
}

TEST(CalendarSlots, TheMastersShiftLunchAndDaysOffLimitTheOffer) {
  Schedule schedule;  // Monday to Saturday, 09:00–18:00, hourly
  schedule.horizon_days = 14;
  // The master works Monday to Friday from minute 600 to 1020 (10:00–17:00), with lunch
  // 13:00–14:00 and a day off on Wednesday of the first week.
  api::MasterHours hours{{1, 2, 3, 4, 5}, 10 * 60, 17 * 60, 13 * 60, 14 * 60, {kMonday + 2 * core::kDayMs}};
  api::SlotSearch search{schedule, {{"a", "Пост А"}}, {}, {}, at(0, 0), 60, hours};
  struct Case {
    const char* what;
    int day;
    std::vector<int> hours;  // start hours offered on bay a
  } cases[] = {
      {"shift 10–17 with lunch 13–14", 0, {10, 11, 12, 14, 15, 16}},
      {"a day off", 2, {}},
      {"Saturday: the station works, the master does not", 5, {}},
      {"the next week is back to the shift", 7, {10, 11, 12, 14, 15, 16}},
  };
  // Each offered start is turned back into an hour of its day by subtracting the day's start and
  // dividing by an hour.
  for (const Case& c : cases) {
    std::vector<int> offered;
    for (const auto& slot : api::free_slots_on(search, kMonday + c.day * core::kDayMs)) {
      offered.push_back(static_cast<int>((slot.starts_at - (kMonday + c.day * core::kDayMs)) / (60 * kMinute)));
    }
    EXPECT_EQ(offered, c.hours) << c.what;
  }
  // A 90-minute job may not run into lunch or past the end of the shift.
  search.duration_min = 90;
  search.schedule.step_minutes = 30;
  std::vector<std::int64_t> starts;
  for (const auto& slot : api::free_slots_on(search, kMonday)) starts.push_back(slot.starts_at);
  EXPECT_EQ(starts, (std::vector<std::int64_t>{at(0, 10), at(0, 10, 30), at(0, 11), at(0, 11, 30), at(0, 14), at(0, 14, 30),
                                               at(0, 15), at(0, 15, 30)}));
}

TEST(CalendarSlots, MasterHoursCoverTable) {
  // Lunch is 12:30–13:15 here. The table shows that touching its edges is allowed but overlapping
  // it is not.
  api::MasterHours hours{{1, 2, 3, 4, 5}, 9 * 60, 18 * 60, 12 * 60 + 30, 13 * 60 + 15, {kMonday + core::kDayMs}};
  struct Case {
    const char* what;
    std::int64_t starts;
    std::int64_t ends;
    bool covered;
  } cases[] = {
      {"inside the morning", at(0, 9), at(0, 10), true},
      {"ends as lunch starts", at(0, 11, 30), at(0, 12, 30), true},
      {"touches lunch", at(0, 12), at(0, 12, 45), false},
      {"starts as lunch ends", at(0, 13, 15), at(0, 14), true},
      {"before the shift", at(0, 8, 30), at(0, 9, 30), false},
      {"past the shift", at(0, 17, 30), at(0, 18, 30), false},
      {"day off", at(1, 10), at(1, 11), false},
      {"Saturday", at(5, 10), at(5, 11), false},
      {"across midnight", at(0, 17), at(1, 10), false},
  };
  for (const Case& c : cases) EXPECT_EQ(api::master_hours_cover(hours, c.starts, c.ends), c.covered) << c.what;
}

TEST(CalendarBooking, RefusesDoubleBookingOfABayOrAMaster) {
  CalendarStation st = CalendarStation::make("+79996100001");
  std::int64_t ten = CalendarStation::tomorrow_at(10);
  json first = st.booking(st.bay_a, ten, 90);
  // The first booking holds bay a and the master from 10:00 to 11:30.
  first["masterId"] = st.master;
  Reply booked = st.call("POST", "/partner/native-crm/appointments", first);
  ASSERT_EQ(booked.status, 201) << booked.body;
  EXPECT_EQ(booked.json()["status"], "CONFIRMED");
  EXPECT_EQ(booked.json()["endsAt"], core::iso_moscow(ten + 90 * kMinute));

  json bad_start = st.booking(st.bay_b, ten);
  bad_start["startsAt"] = "завтра";
  json same_master_other_bay = st.booking(st.bay_b, ten + 30 * kMinute);
  same_master_other_bay["masterId"] = st.master;
  // Overlapping the bay or the master gives SLOT_TAKEN, and leaving opening hours gives
  // OUTSIDE_WORKING_HOURS. An unknown id, or a master where a bay is expected, gives
  // RESOURCE_NOT_FOUND. An unreadable start is a validation error.
  struct Case {
    const char* what;
    json body;
    long status;
    const char* error;
  } cases[] = {
      {"same bay, overlapping", st.booking(st.bay_a, ten + 60 * kMinute), 409, "SLOT_TAKEN"},
      {"same master elsewhere", same_master_other_bay, 409, "SLOT_TAKEN"},
      {"before opening", st.booking(st.bay_b, CalendarStation::tomorrow_at(8)), 409, "OUTSIDE_WORKING_HOURS"},
      {"past closing", st.booking(st.bay_b, CalendarStation::tomorrow_at(17, 30)), 409, "OUTSIDE_WORKING_HOURS"},
      {"unknown bay", st.booking("nope", ten), 400, "RESOURCE_NOT_FOUND"},
      {"master as bay", st.booking(st.master, ten), 400, "RESOURCE_NOT_FOUND"},
      {"bad start", bad_start, 400, "VALIDATION_ERROR"},
  };
  for (const Case& c : cases) {
    Reply reply = st.call("POST", "/partner/native-crm/appointments", c.body);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    EXPECT_EQ(reply.json()["error"], c.error) << c.what;
  }
  // Right after it ends the bay is free again.
  EXPECT_EQ(st.call("POST", "/partner/native-crm/appointments", st.booking(st.bay_a, ten + 90 * kMinute)).status, 201);
}

TEST(CalendarBooking, ConcurrentBookingsOfOneSlotLetExactlyOneThrough) {
  CalendarStation st = CalendarStation::make("+79996100002");
  json body = st.booking(st.bay_a, CalendarStation::tomorrow_at(12));
  // The counters are atomic because the six threads update them concurrently.
  std::atomic<int> created{0};
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  // Six identical bookings of one slot race. Exactly one may be created, and the other five must
  // see SLOT_TAKEN.
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      Reply reply = st.call("POST", "/partner/native-crm/appointments", body);
      if (reply.status == 201) ++created;
      if (reply.status == 409 && reply.json()["error"] == "SLOT_TAKEN") ++taken;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(created.load(), 1);
  EXPECT_EQ(taken.load(), 5);
}

TEST(CalendarBooking, TheDatabaseRefusesAnOverlapThatSkippedTheCheck) {
  CalendarStation st = CalendarStation::make("+79996100003");
  std::int64_t starts = CalendarStation::tomorrow_at(11);
  ASSERT_EQ(st.call("POST", "/partner/native-crm/appointments", st.booking(st.bay_a, starts)).status, 201);
  auto lease = World::get().db().lease();
  // Writes a row straight into appointments at 11:10–11:20 on the already booked bay a, skipping
  // every check in the API.
  auto insert = [&](const char* status) {
    lease->prepare(
           "INSERT INTO appointments (id, station_id, resource_id, starts_at, ends_at, status, created_at, updated_at) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, 0)")
        .bind(1, core::new_uuid()).bind(2, st.station_id).bind(3, st.bay_a).bind(4, starts + 10 * kMinute)
        .bind(5, starts + 20 * kMinute).bind(6, status).run();
  };
  // The database itself refuses a CONFIRMED overlap but accepts a CANCELLED one, so cancelled rows
  // do not hold their time.
  EXPECT_THROW(insert("CONFIRMED"), store::ConstraintError);
  EXPECT_NO_THROW(insert("CANCELLED"));
}

TEST(CalendarBooking, SlotsAndMovingUseTheSameChecks) {
  CalendarStation st = CalendarStation::make("+79996100004");
  std::int64_t nine = CalendarStation::tomorrow_at(9);
  Reply a = st.call("POST", "/partner/native-crm/appointments", st.booking(st.bay_a, nine));
  Reply b = st.call("POST", "/partner/native-crm/appointments", st.booking(st.bay_b, nine + 60 * kMinute));
  ASSERT_EQ(a.status, 201);
  ASSERT_EQ(b.status, 201);
  // Appointment a holds bay A at 09:00, and the other appointment holds bay B at 10:00.
  std::string id = a.json()["id"];

  Reply slots = st.call("GET", "/native-crm/slots?serviceId=" + st.station_id + "&durationMin=60&day=" +
                                   core::iso_moscow(nine).substr(0, 10));
  ASSERT_EQ(slots.status, 200) << slots.body;
  std::map<std::string, json> by_key;
  json slot_list = slots.json()["items"];
  // Slots are keyed by resource name and start text, so single slots can be looked up.
  for (const json& slot : slot_list) {
    by_key[slot["resourceName"].get<std::string>() + "@" + slot["startsAt"].get<std::string>()] = slot;
  }
  EXPECT_FALSE(by_key.count("Пост А@" + core::iso_moscow(nine)));
  EXPECT_FALSE(by_key.count("Пост Б@" + core::iso_moscow(nine + 60 * kMinute)));
  // Bay B at 11:00 is the free slot used as the move target.
  ASSERT_TRUE(by_key.count("Пост Б@" + core::iso_moscow(nine + 120 * kMinute))) << slots.body.substr(0, 600);
  json target = by_key["Пост Б@" + core::iso_moscow(nine + 120 * kMinute)];

  // This serviceId names no known station, giving 404. A 5-minute duration is refused.
  EXPECT_EQ(st.call("GET", "/native-crm/slots?serviceId=other").status, 404);
  EXPECT_EQ(st.call("GET", "/native-crm/slots?durationMin=5").json()["error"], "VALIDATION_ERROR");

  std::string move = "/partner/native-crm/appointments/" + id + "/move";
  // A move names a slot and the start it expects that slot to have. Each of these gives 409
  // SLOT_TAKEN_OR_CHANGED: a mismatched start, a slot taken by another appointment, or 11:30 on
  // the hourly grid. Only the free 11:00 slot, sent with its own start, is accepted.
  struct Case {
    const char* what;
    json body;
    long status;
  } cases[] = {
      {"start changed meanwhile", {{"slotId", target["id"]}, {"expectedStartsAt", core::iso_moscow(nine)}}, 409},
      {"taken slot", {{"slotId", api::slot_id(st.bay_b, nine + 60 * kMinute)},
                      {"expectedStartsAt", core::iso_moscow(nine + 60 * kMinute)}}, 409},
      {"off the grid", {{"slotId", api::slot_id(st.bay_b, nine + 150 * kMinute)},
                        {"expectedStartsAt", core::iso_moscow(nine + 150 * kMinute)}}, 409},
      {"free slot", {{"slotId", target["id"]}, {"expectedStartsAt", target["startsAt"]}}, 200},
  };
  for (const Case& c : cases) {
    Reply reply = st.call("POST", move, c.body);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    if (c.status == 409) {
      EXPECT_EQ(reply.json()["error"], "SLOT_TAKEN_OR_CHANGED") << c.what;
    }
  }
  Reply range = st.call("GET", "/partner/native-crm/appointments-calendar?from=" +
                                   core::iso_moscow(nine).substr(0, 10) + "&to=" + core::iso_moscow(nine).substr(0, 10));
  ASSERT_EQ(range.status, 200);
  json in_range = range.json()["appointments"];
  for (const json& item : in_range) {
    if (item["id"] == id) {
      EXPECT_EQ(item["resourceId"], st.bay_b);
      EXPECT_EQ(item["startsAt"], target["startsAt"]);
      // The move keeps the 60-minute length, so the appointment now runs 11:00 to 12:00.
      EXPECT_EQ(item["endsAt"], core::iso_moscow(nine + 180 * kMinute));
    }
  }
  // The freed hour is bookable again.
  EXPECT_EQ(st.call("POST", "/partner/native-crm/appointments", st.booking(st.bay_a, nine)).status, 201);
  // Month 13 is rejected as a bad range.
  EXPECT_EQ(st.call("GET", "/partner/native-crm/appointments-calendar?from=2026-13-01&to=2026-12-01").status, 400);
}

TEST(CalendarBooking, StatusMasterAndCancellation) {
  CalendarStation st = CalendarStation::make("+79996100005");
  std::int64_t ten = CalendarStation::tomorrow_at(10);
  json with_master = st.booking(st.bay_a, ten);
  with_master["masterId"] = st.master;
  ASSERT_EQ(st.call("POST", "/partner/native-crm/appointments", with_master).status, 201);
  Reply other = st.call("POST", "/partner/native-crm/appointments", st.booking(st.bay_b, ten));
  ASSERT_EQ(other.status, 201);
  std::string path = "/partner/native-crm/appointments/" + other.json()["id"].get<std::string>();

  // Giving the master to the 10:00 booking on bay b clashes with the master's 10:00 booking on bay
  // a.
  EXPECT_EQ(st.call("PATCH", path, {{"masterId", st.master}}).json()["error"], "SLOT_TAKEN");
  Reply arrived = st.call("PATCH", path, {{"status", "ARRIVED"}, {"notes", "Ждёт в зале"}});
  ASSERT_EQ(arrived.status, 200) << arrived.body;
  EXPECT_EQ(arrived.json()["notes"], "Ждёт в зале");
  // An unknown status is refused, and once CANCELLED the appointment cannot be confirmed again.
  EXPECT_EQ(st.call("PATCH", path, {{"status", "LOST"}}).status, 400);
  EXPECT_EQ(st.call("PATCH", path, {{"status", "CANCELLED"}}).status, 200);
  EXPECT_EQ(st.call("PATCH", path, {{"status", "CONFIRMED"}}).json()["error"], "APPOINTMENT_CANCELLED");
  // The cancelled hour is free for a new booking.
  EXPECT_EQ(st.call("POST", "/partner/native-crm/appointments", st.booking(st.bay_b, ten)).status, 201);
}

TEST(CalendarSetup, SettingsAndResourcesGuardFutureBookings) {
  CalendarStation st = CalendarStation::make("+79996100006");
  ASSERT_EQ(st.call("POST", "/partner/native-crm/appointments", st.booking(st.bay_a, CalendarStation::tomorrow_at(9)))
                .status, 201);
  json off = {{"enabled", false}, {"weekDays", json::array()}, {"opensMinute", 540}, {"closesMinute", 1080},
              {"stepMinutes", 60}, {"durationMin", 60}, {"horizonDays", 7}};
  // Tomorrow's 09:00 booking makes the attempt to switch the calendar off fail with
  // FUTURE_BOOKINGS_EXIST.
  EXPECT_EQ(st.call("PUT", "/partner/native-crm/settings", off).json()["error"], "FUTURE_BOOKINGS_EXIST");
  // Each bad value is tried alone, on the off body with enabled set back to true. The values are a
  // step of 45, closing before opening, a 10-minute job, a 46-day horizon, weekday 8, and numbers
  // that are fractional, textual, too large or too small.
  struct Case {
    const char* key;
    json value;
  } bad[] = {{"stepMinutes", 45}, {"closesMinute", 500}, {"durationMin", 10}, {"horizonDays", 46}, {"weekDays", {8}},
              // Once wrapped to a 32-bit 1 (Monday); values beyond any integer type are refused too.
              {"weekDays", {4294967297LL}}, {"weekDays", {1.5}}, {"weekDays", "1,2"},
              {"opensMinute", 18446744073709551615ULL}, {"stepMinutes", 1e300}, {"horizonDays", -1e19}};
  for (const Case& c : bad) {
    json body = off;
    body["enabled"] = true;
    body[c.key] = c.value;
    Reply reply = st.call("PUT", "/partner/native-crm/settings", body);
    EXPECT_EQ(reply.status, 400) << c.key;
    EXPECT_EQ(reply.json()["error"], "VALIDATION_ERROR") << c.key;
  }
  // A bay with a booking cannot be switched off; bay b, which has none, can.
  EXPECT_EQ(st.call("PATCH", "/partner/native-crm/resources/" + st.bay_a, {{"active", false}}).json()["error"],
            "RESOURCE_HAS_BOOKINGS");
  Reply switched = st.call("PATCH", "/partner/native-crm/resources/" + st.bay_b, {{"active", false}});
  EXPECT_EQ(switched.status, 200);
  EXPECT_EQ(switched.json()["active"], false);
  Reply duration = st.call("PUT", "/partner/native-crm/durations/oil-change", {{"durationMin", 45}});
  EXPECT_EQ(duration.json(), (json{{"subcategoryId", "oil-change"}, {"durationMin", 45}}));

  Reply snapshot = st.call("GET", "/partner/native-crm");
  ASSERT_EQ(snapshot.status, 200);
  // Every refused PUT above left the settings from make untouched, so the week days are still 1 to
  // 7.
  EXPECT_EQ(snapshot.json()["config"]["weekDays"], "1,2,3,4,5,6,7");
  EXPECT_EQ(snapshot.json()["durations"], (json::array({{{"subcategoryId", "oil-change"}, {"durationMin", 45}}})));
}

TEST(CalendarSetup, AnotherStationCannotTouchTheCalendar) {
  CalendarStation mine = CalendarStation::make("+79996100007");
  CalendarStation theirs = CalendarStation::make("+79996100008");
  Reply booked = mine.call("POST", "/partner/native-crm/appointments", mine.booking(mine.bay_a, CalendarStation::tomorrow_at(10)));
  ASSERT_EQ(booked.status, 201);
  std::string id = booked.json()["id"];
  // Another station's owner gets 404 on this station's appointment, its move and its resource, and
  // cannot book its bay.
  EXPECT_EQ(theirs.call("PATCH", "/partner/native-crm/appointments/" + id, {{"status", "DONE"}}).status, 404);
  EXPECT_EQ(theirs.call("POST", "/partner/native-crm/appointments/" + id + "/move",
                        {{"slotId", api::slot_id(mine.bay_a, CalendarStation::tomorrow_at(12))},
                         {"expectedStartsAt", core::iso_moscow(CalendarStation::tomorrow_at(12))}}).status, 404);
  EXPECT_EQ(theirs.call("PATCH", "/partner/native-crm/resources/" + mine.bay_b, {{"active", false}}).status, 404);
  EXPECT_EQ(theirs.call("POST", "/partner/native-crm/appointments", theirs.booking(mine.bay_b, CalendarStation::tomorrow_at(10)))
                .json()["error"], "RESOURCE_NOT_FOUND");
  std::string day = core::iso_moscow(CalendarStation::tomorrow_at(10)).substr(0, 10);
  // Their calendar for the same day shows none of the first station's bookings.
  EXPECT_TRUE(theirs.call("GET", "/partner/native-crm/appointments-calendar?from=" + day + "&to=" + day)
                  .json()["appointments"].empty());
  // Asking for slots requires a signed-in caller.
  EXPECT_EQ(World::get().client().get("/native-crm/slots").status, 401);
}

// Always passes appointmentId and adds day only when one is given. Uses EXPECT rather than ASSERT,
// because gtest allows ASSERT only in functions returning void.
json slots_of(const CalendarStation& st, const std::string& appointment_id, const std::string& day, int minutes = 60) {
  std::string path = "/native-crm/slots?serviceId=" + st.station_id + "&durationMin=" + std::to_string(minutes) +
                     "&appointmentId=" +
                     appointment_id + (day.empty() ? "" : "&day=" + day);
  Reply reply = st.call("GET", path);
  EXPECT_EQ(reply.status, 200) << reply.body;
  return reply.json();
}

// True when the slot list holds that bay at that start, with the start compared as Moscow ISO
// text.
bool offers(const json& slots, const std::string& bay, std::int64_t starts) {
  for (const json& slot : slots["items"]) {
    if (slot["resourceId"] == bay && slot["startsAt"] == core::iso_moscow(starts)) return true;
  }
  return false;
}

// The date part (YYYY-MM-DD) of the Moscow ISO text.
std::string moscow_date(std::int64_t instant) { return core::iso_moscow(instant).substr(0, 10); }

TEST(CalendarMoving, OfferedSlotsKeepTheMasterAndBranchAndIgnoreTheOwnInterval) {
  CalendarStation st = CalendarStation::make("+79996100011");
  std::int64_t ten = CalendarStation::tomorrow_at(10);
  // A two-hour booking, 10:00–12:00 on bay a with the master. The master also holds bay b from
  // 14:00 to 15:00.
  json mine = st.booking(st.bay_a, ten, 120);
  mine["masterId"] = st.master;
  Reply booked = st.call("POST", "/partner/native-crm/appointments", mine);
  ASSERT_EQ(booked.status, 201) << booked.body;
  std::string id = booked.json()["id"];
  json masters_other = st.booking(st.bay_b, CalendarStation::tomorrow_at(14));
  masters_other["masterId"] = st.master;
  ASSERT_EQ(st.call("POST", "/partner/native-crm/appointments", masters_other).status, 201);
  std::string day = moscow_date(ten);

  // When asked for this appointment, slots ignore its own interval but carry its master along. A
  // two-hour job at 13:00 or 14:00 would overlap the master's 14:00 booking, while 16:00 is clear.
  json slots = slots_of(st, id, day, 120);
  EXPECT_EQ(slots["day"], day);
  struct Case {
    const char* what;
    const std::string& bay;
    std::int64_t starts;
    bool offered;
  } cases[] = {
      {"an hour later on its own bay, over its own interval", st.bay_a, CalendarStation::tomorrow_at(11), true},
      {"its own start on the other bay", st.bay_b, ten, true},
      {"while its master works on the other bay", st.bay_a, CalendarStation::tomorrow_at(13), false},
      {"the master's other booking", st.bay_a, CalendarStation::tomorrow_at(14), false},
      {"after the master is free", st.bay_a, CalendarStation::tomorrow_at(16), true},
  };
  for (const Case& c : cases) EXPECT_EQ(offers(slots, c.bay, c.starts), c.offered) << c.what;
  // Without the appointment the master does not count and its own hours are taken.
  json plain = st.call("GET", "/native-crm/slots?durationMin=120&day=" + day).json();
  EXPECT_TRUE(offers(plain, st.bay_a, CalendarStation::tomorrow_at(14)));
  EXPECT_FALSE(offers(plain, st.bay_a, CalendarStation::tomorrow_at(11)));

  // Every slot offered is accepted: the move within its own bay overlaps the old interval.
  std::int64_t eleven = CalendarStation::tomorrow_at(11);
  // Moving within its own bay, over its old interval, succeeds and ends two hours later, at 13:00.
  Reply moved = st.call("POST", "/partner/native-crm/appointments/" + id + "/move",
                        {{"slotId", api::slot_id(st.bay_a, eleven)}, {"expectedStartsAt", core::iso_moscow(eleven)}});
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(moved.json()["endsAt"], core::iso_moscow(eleven + 120 * kMinute));
  // A slot the picker does not offer is refused the same way.
  std::int64_t two = CalendarStation::tomorrow_at(14);
  EXPECT_EQ(st.call("POST", "/partner/native-crm/appointments/" + id + "/move",
                    {{"slotId", api::slot_id(st.bay_a, two)}, {"expectedStartsAt", core::iso_moscow(two)}})
                .json()["error"], "SLOT_TAKEN_OR_CHANGED");

  // A bay of another branch is neither offered nor accepted.
  std::string branch = core::new_uuid();
  {
    // Bay a and the master move to a new branch while bay b stays outside it. Only bay a is then
    // offered, and a move to bay b is refused.
    auto lease = World::get().db().lease();
    lease->prepare("INSERT INTO branches (id, station_id, name, created_at) VALUES (?1, ?2, 'Север', 0)")
        .bind(1, branch).bind(2, st.station_id).run();
    lease->prepare("UPDATE resources SET branch_id = ?1 WHERE id IN (?2, ?3)")
        .bind(1, branch).bind(2, st.bay_a).bind(3, st.master).run();
  }
  json branch_slots = slots_of(st, id, day, 120);
  EXPECT_FALSE(branch_slots["items"].empty());
  for (const json& slot : branch_slots["items"]) EXPECT_EQ(slot["resourceId"], st.bay_a) << slot;
  std::int64_t nine = CalendarStation::tomorrow_at(9);
  EXPECT_EQ(st.call("POST", "/partner/native-crm/appointments/" + id + "/move",
                    {{"slotId", api::slot_id(st.bay_b, nine)}, {"expectedStartsAt", core::iso_moscow(nine)}})
                .json()["error"], "SLOT_TAKEN_OR_CHANGED");
  // An unknown appointment gives 404, and a date that does not exist is a validation error.
  EXPECT_EQ(st.call("GET", "/native-crm/slots?appointmentId=nope").status, 404);
  EXPECT_EQ(st.call("GET", "/native-crm/slots?day=2026-02-30").json()["error"], "VALIDATION_ERROR");
}

TEST(CalendarMoving, TheWholeHorizonIsOfferedADayAtATime) {
  CalendarStation st = CalendarStation::make("+79996100012");
  // Monday to Friday on a 30-minute grid with a 30-day horizon.
  json settings = {{"enabled", true}, {"weekDays", {1, 2, 3, 4, 5}}, {"opensMinute", 540}, {"closesMinute", 1080},
                   {"stepMinutes", 30}, {"durationMin", 60}, {"horizonDays", 30}};
  ASSERT_EQ(st.call("PUT", "/partner/native-crm/settings", settings).status, 200);
  // Steps forward a day at a time until the start falls on weekday 1 to 5, since the weekend is
  // closed.
  std::int64_t starts = CalendarStation::tomorrow_at(10);
  while (api::moscow_weekday(starts) > 5) starts += core::kDayMs;
  Reply booked = st.call("POST", "/partner/native-crm/appointments", st.booking(st.bay_a, starts));
  ASSERT_EQ(booked.status, 201) << booked.body;
  std::string id = booked.json()["id"];

  json all = slots_of(st, id, "");
  json days = all["days"];
  // Thirty days hold at least 20 weekdays. Every listed day must be a weekday, and the counts must
  // add up to more than 300 slots.
  ASSERT_GE(days.size(), 20u) << "30 days of Monday to Friday";
  std::size_t total = 0;
  for (const json& day : days) {
    EXPECT_LE(api::moscow_weekday(*core::parse_iso8601(day["day"].get<std::string>() + "T12:00:00+03:00")), 5) << day;
    total += day["count"].get<std::size_t>();
  }
  EXPECT_GT(total, 300u) << "more than the old flat list held";
  // Without a day in the query, the reply's day is the first listed day.
  EXPECT_EQ(all["day"], days.front()["day"]);

  // A day of the week after next: all its slots, and the move there goes through.
  std::int64_t later = starts + 14 * core::kDayMs;
  // Fourteen days later is the same weekday, so it is open, and nothing is booked on it yet.
  json that_day = slots_of(st, id, moscow_date(later));
  EXPECT_EQ(that_day["items"].size(), 17u * 2);  // 09:00 to 17:00 every half hour, two bays
  json last = that_day["items"].back();
  // Moving to that day's last offered slot goes through.
  Reply moved = st.call("POST", "/partner/native-crm/appointments/" + id + "/move",
                        {{"slotId", last["id"]}, {"expectedStartsAt", last["startsAt"]}});
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(moved.json()["startsAt"], last["startsAt"]);
  // Thirty-four days after the booking is beyond the 30-day horizon, so nothing is offered.
  EXPECT_TRUE(slots_of(st, id, moscow_date(later + 20 * core::kDayMs))["items"].empty()) << "past the horizon";
}

TEST(CalendarBooking, CancellingGivesTheLeadBackForANewBooking) {
  CalendarStation st = CalendarStation::make("+79996100013");
  Reply lead = st.call("POST", "/partner/native-crm/leads",
                       {{"name", "Лидов Лид"}, {"phone", "+79990001122"}, {"subject", "Стучит подвеска"},
                        {"source", "PHONE"}});
  ASSERT_EQ(lead.status, 201) << lead.body;
  std::string lead_id = lead.json()["id"];
  std::string lead_path = "/partner/native-crm/leads/" + lead_id;
  // The lead sits at QUOTED before any booking, and this is the stage it returns to on
  // cancellation.
  ASSERT_EQ(st.call("PATCH", lead_path, {{"stage", "QUOTED"}}).status, 200);

  auto book = [&](int hour) {
    json body = st.booking(st.bay_a, CalendarStation::tomorrow_at(hour));
    body["leadId"] = lead_id;
    return st.call("POST", "/partner/native-crm/appointments", body);
  };
  auto lead_now = [&] { return st.call("GET", lead_path).json(); };
  auto waiting_count = [&] { return st.call("GET", "/partner/native-crm/appointments-waiting").json()["count"]; };

  // Booking with the lead moves it to BOOKED with a waiting count of 0. A second booking for the
  // same lead is refused.
  Reply first = book(10);
  ASSERT_EQ(first.status, 201) << first.body;
  EXPECT_EQ(lead_now()["stage"], "BOOKED");
  EXPECT_EQ(waiting_count(), 0);
  EXPECT_EQ(book(12).json()["error"], "LEAD_NOT_BOOKABLE");

  std::string appointment = "/partner/native-crm/appointments/" + first.json()["id"].get<std::string>();
  // The lead follows the appointment to IN_PROGRESS. Cancelling sends it back to QUOTED, clears
  // its appointmentId and raises the waiting count to 1.
  ASSERT_EQ(st.call("PATCH", appointment, {{"status", "IN_PROGRESS"}}).status, 200);
  EXPECT_EQ(lead_now()["stage"], "IN_PROGRESS");
  ASSERT_EQ(st.call("PATCH", appointment, {{"status", "CANCELLED"}}).status, 200);
  json released = lead_now();
  EXPECT_EQ(released["stage"], "QUOTED") << "back to the stage before booking";
  EXPECT_TRUE(released["appointmentId"].is_null());
  EXPECT_EQ(waiting_count(), 1);

  // The freed lead books again and is linked to the new appointment.
  Reply second = book(12);
  ASSERT_EQ(second.status, 201) << second.body;
  EXPECT_EQ(lead_now()["appointmentId"], second.json()["id"]);
  EXPECT_EQ(lead_now()["stage"], "BOOKED");
  // A closed lead keeps its appointment when that is cancelled.
  ASSERT_EQ(st.call("PATCH", lead_path, {{"stage", "WON"}}).status, 200);
  ASSERT_EQ(st.call("PATCH", "/partner/native-crm/appointments/" + second.json()["id"].get<std::string>(),
                    {{"status", "CANCELLED"}}).status, 200);
  EXPECT_EQ(lead_now()["stage"], "WON");
  EXPECT_EQ(lead_now()["appointmentId"], second.json()["id"]);
}

TEST(CalendarSnapshot, UpcomingAppointmentsAreNeverCutSilently) {
  CalendarStation st = CalendarStation::make("+79996100014");
  std::int64_t today = core::moscow_day_start(core::now_ms());
  // Inserts count DONE rows on bay b, step apart, inside one immediate transaction, so thousands
  // of rows commit together.
  auto insert = [&](int count, std::int64_t first, std::int64_t step) {
    auto lease = World::get().db().lease();
    store::Transaction tx(*lease, store::TxMode::Immediate);
    for (int i = 0; i < count; ++i) {
      std::int64_t starts = first + i * step;
      lease->prepare(
             "INSERT INTO appointments (id, station_id, resource_id, starts_at, ends_at, status, client_name, "
             "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'DONE', 'Архив', 0, 0)")
          .bind(1, core::new_uuid()).bind(2, st.station_id).bind(3, st.bay_b).bind(4, starts)
          .bind(5, starts + 10 * kMinute).run();
    }
    tx.commit();
  };
  // 1500 rows every 20 minutes, starting 40 days ago, fill about 21 days of history, all of it
  // before today.
  insert(1500, today - 40 * core::kDayMs, 20 * kMinute);  // a busy past month
  ASSERT_EQ(st.call("POST", "/partner/native-crm/appointments", st.booking(st.bay_a, CalendarStation::tomorrow_at(9)))
                .status, 201);
  auto upcoming = [&](const json& snapshot) {
    std::size_t n = 0;
    // Adding the bool to n counts each appointment that starts at or after today's midnight.
    for (const json& a : snapshot["appointments"]) n += *core::parse_iso8601(a["startsAt"].get<std::string>()) >= today;
    return n;
  };
  json snapshot = st.call("GET", "/partner/native-crm").json();
  EXPECT_EQ(upcoming(snapshot), 1u) << "history does not push the future out";
  EXPECT_EQ(snapshot["appointmentsTruncated"], false);
  std::string previous;
  for (const json& a : snapshot["appointments"]) {
    // ISO texts sharing one offset compare as strings in time order, so this checks that the list
    // ascends by start.
    EXPECT_LE(previous, a["startsAt"].get<std::string>());
    previous = a["startsAt"];
  }

  // 3000 more future rows plus the booking make 3001 upcoming appointments. The snapshot shows
  // 3000, flags the cut and reports the limit.
  insert(3000, today + 2 * core::kDayMs, 20 * kMinute);
  snapshot = st.call("GET", "/partner/native-crm").json();
  EXPECT_EQ(upcoming(snapshot), 3000u);
  EXPECT_EQ(snapshot["appointmentsTruncated"], true);
  EXPECT_EQ(snapshot["appointmentsLimit"], 3000);
}

}  // namespace
}  // namespace crmapi::testing
