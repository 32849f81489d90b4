/*
 * Drives the lead board and lead editing through HTTP. The first test reads the demo station's
 * board and its filters with the shared demo owner's session. The others build a CalendarStation
 * and send JSON bodies with its `call`, optionally under another session's token. They follow a
 * lead from creation, through stage changes and a calendar booking, to its stage history. They
 * also cover notes, reminders, the assignee and the call log, and check that a second station can
 * neither see nor change any of it.
 */
#include <gtest/gtest.h>

#include <set>

#include "tests/calendar_fixture.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// The demo data fixes each figure below. Beyond that, every lead past NEW must have at least one
// logged call, every BOOKED lead an appointment start, and every lead with an order an integer
// order number and a positive total.
TEST(LeadsBoard, DemoBoardCarriesStagesOrdersCallsAndStaff) {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  Reply reply = world.client().get("/partner/native-crm/leads/board", token);
  ASSERT_EQ(reply.status, 200) << reply.body;
  json board = reply.json();
  std::set<std::string> stages;
  bool order_seen = false;
  for (const json& lead : board["items"]) {
    stages.insert(lead["stage"].get<std::string>());
    if (lead["stage"] == "BOOKED") {
      EXPECT_FALSE(lead["appointmentStartsAt"].is_null()) << lead;
    }
    if (lead["stage"] != "NEW") {
      EXPECT_FALSE(lead["calls"].empty()) << lead["name"];
    }
    if (!lead["orderId"].is_null()) {
      order_seen = true;
      EXPECT_TRUE(lead["orderNumber"].is_number_integer());
      EXPECT_GT(lead["totalRub"].get<std::int64_t>(), 0);
    }
  }
  // `stages` is a set, so 7 counts distinct stages seen across all items, not leads; a stage
  // missing from the demo items fails here.
  EXPECT_EQ(stages.size(), 7u);
  EXPECT_TRUE(order_seen);
  EXPECT_EQ(board["staff"].size(), 2u);
  ASSERT_EQ(board["missedCalls"].size(), 2u);  // the third missed call was returned
  EXPECT_EQ(board["missedCalls"][0]["phone"], "+79265550303");
  EXPECT_EQ(board["truncated"], false);
  EXPECT_TRUE(board["filterNote"].is_null());

  // Each query string is appended after "?". Only 200 replies have their items counted; any
  // refused filter must answer with INVALID_FILTER.
  struct Filter {
    std::string query;
    long status;
    std::size_t count;
  } filters[] = {
      {"q=%D0%9A%D0%A0%D0%90%D0%92%D0%95%D0%A6", 200, 1},  // "КРАВЕЦ" finds "Ирина Кравец"
      {"q=5550303", 200, 1},                                // part of a phone
      {"source=WEBSITE", 200, 3},
      {"source=WEBSITE&q=%D0%BC%D0%B0%D1%81%D0%BB", 200, 1},  // "масл" among site leads
      {"from=2000-01-01&to=2000-01-02", 200, 0},
      {"from=2026-02-30", 400, 0},
      {"from=2026-12-10&to=2026-12-01", 400, 0},
  };
  for (const Filter& f : filters) {
    Reply filtered = world.client().get("/partner/native-crm/leads/board?" + f.query, token);
    EXPECT_EQ(filtered.status, f.status) << f.query << filtered.body;
    // A day that does not exist, or a "from" later than "to", gives 400 rather than an empty list;
    // an empty range that is valid gives 200 with no items.
    if (f.status == 200) {
      EXPECT_EQ(filtered.json()["items"].size(), f.count) << f.query;
    }
    else EXPECT_EQ(filtered.json()["error"], "INVALID_FILTER");
  }
}

// BOOKED and IN_PROGRESS cannot be set on a lead directly; creating an appointment moves the lead
// to BOOKED, and moving the appointment moves the lead, as the history checked at the end shows.
TEST(LeadsBoard, ALeadIsBookedThroughTheCalendarAndKeepsItsHistory) {
  CalendarStation st = CalendarStation::make("+79996200001");
  Reply created = st.call("POST", "/partner/native-crm/leads",
                          {{"name", "Пётр"}, {"phone", "8 (999) 000-11-22"}, {"subject", "Замена масла"}, {"source", "PHONE"}});
  ASSERT_EQ(created.status, 201) << created.body;
  std::string id = created.json()["id"];
  std::string path = "/partner/native-crm/leads/" + id;

  EXPECT_EQ(st.call("PATCH", path, {{"stage", "BOOKED"}}).json()["error"], "BOOK_FROM_CALENDAR_FIRST");
  EXPECT_EQ(st.call("PATCH", path, {{"stage", "IN_PROGRESS"}}).json()["error"], "BOOK_FROM_CALENDAR_FIRST");
  // A reason of only whitespace counts as missing.
  EXPECT_EQ(st.call("PATCH", path, {{"stage", "LOST"}, {"lostReason", " "}}).json()["error"], "LOST_REASON_REQUIRED");
  EXPECT_EQ(st.call("PATCH", path, {{"stage", "CONTACTED"}}).status, 200);
  // This station has one lead, so a count of 1 means the CONTACTED lead now waits for an
  // appointment.
  EXPECT_EQ(st.call("GET", "/partner/native-crm/appointments-waiting").json()["count"], 1);

  json booking = st.booking(st.bay_a, CalendarStation::tomorrow_at(14));
  booking["leadId"] = id;
  booking["phone"] = "+79990009999";
  // The booking's phone must be the lead's number. The lead was written with a leading 8 and
  // punctuation, and this one with +7 and spaces, yet they are accepted as the same number, while
  // a different number is refused.
  EXPECT_EQ(st.call("POST", "/partner/native-crm/appointments", booking).json()["error"], "LEAD_PHONE_MISMATCH");
  booking["phone"] = "+7 999 000 11 22";
  Reply appointment = st.call("POST", "/partner/native-crm/appointments", booking);
  ASSERT_EQ(appointment.status, 201) << appointment.body;
  // Repeating the same booking is refused because the lead is already booked, so no second
  // appointment is made.
  EXPECT_EQ(st.call("POST", "/partner/native-crm/appointments", booking).json()["error"], "LEAD_NOT_BOOKABLE");
  EXPECT_EQ(st.call("GET", "/partner/native-crm/appointments-waiting").json()["count"], 0);

  std::string appointment_path = "/partner/native-crm/appointments/" + appointment.json()["id"].get<std::string>();
  // Moving the appointment to IN_PROGRESS is what records the lead's BOOKED to IN_PROGRESS step.
  ASSERT_EQ(st.call("PATCH", appointment_path, {{"status", "IN_PROGRESS"}}).status, 200);
  Reply lost = st.call("PATCH", path, {{"stage", "LOST"}, {"lostReason", "Передумал"}});
  ASSERT_EQ(lost.status, 200) << lost.body;
  json lead = lost.json();
  EXPECT_EQ(lead["appointmentId"], appointment.json()["id"]);
  EXPECT_EQ(lead["lostReason"], "Передумал");
  std::vector<std::pair<json, json>> steps;
  // The history is compared as ordered from/to pairs. The refused PATCHes left no entries, and
  // each real change appears exactly once.
  for (const json& step : lead["stageHistory"]) steps.emplace_back(step["fromStage"], step["toStage"]);
  std::vector<std::pair<json, json>> expected = {
      {"NEW", "CONTACTED"}, {"CONTACTED", "BOOKED"}, {"BOOKED", "IN_PROGRESS"}, {"IN_PROGRESS", "LOST"}};
  EXPECT_EQ(steps, expected);
}

TEST(LeadsBoard, NotesReminderOwnerAndCallLog) {
  World& world = World::get();
  CalendarStation st = CalendarStation::make("+79996200002");
  Reply created = st.call("POST", "/partner/native-crm/leads", {{"name", "Анна"}, {"phone", "+79990002233"}, {"subject", "Развал"}});
  std::string id = created.json()["id"];
  std::string path = "/partner/native-crm/leads/" + id;

  Reply saved = st.call("PATCH", path, {{"notes", "Перезвонить после обеда"}, {"nextContactAt", "2030-01-02T10:00:00Z"}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  // A reminder sent in UTC comes back in local time with milliseconds and a +03:00 offset: 10:00Z
  // becomes 13:00.
  EXPECT_EQ(saved.json()["nextContactAt"], "2030-01-02T13:00:00.000+03:00");
  // Null clears the reminder.
  EXPECT_EQ(st.call("PATCH", path, {{"nextContactAt", nullptr}}).json()["nextContactAt"], nullptr);
  // The assignee must name an existing staff member.
  EXPECT_EQ(st.call("PATCH", path, {{"assigneeId", "someone"}}).json()["error"], "ASSIGNEE_NOT_FOUND");
  EXPECT_EQ(st.call("PATCH", path, {{"nextContactAt", "вчера"}}).status, 400);

  std::string calls = path + "/calls";
  // LOST is not a call outcome, and a duration of 86401 seconds, one more than a day, is refused.
  EXPECT_EQ(st.call("POST", calls, {{"direction", "INBOUND"}, {"outcome", "LOST"}}).status, 400);
  EXPECT_EQ(st.call("POST", calls, {{"direction", "OUTBOUND"}, {"outcome", "BUSY"}, {"durationSeconds", 86401}}).status, 400);
  // An inbound missed call with empty notes and no duration is stored with a null duration and
  // appears in the board's missedCalls.
  Reply missed = st.call("POST", calls, {{"direction", "INBOUND"}, {"outcome", "MISSED"}, {"notes", ""}});
  ASSERT_EQ(missed.status, 201) << missed.body;
  EXPECT_TRUE(missed.json()["durationSeconds"].is_null());
  json board = st.call("GET", "/partner/native-crm/leads/board").json();
  ASSERT_EQ(board["missedCalls"].size(), 1u);
  EXPECT_EQ(board["missedCalls"][0]["phone"], "+79990002233");
  // A later answered outbound call on the same lead removes it from missedCalls, while both calls
  // stay in the lead's list.
  ASSERT_EQ(st.call("POST", calls, {{"direction", "OUTBOUND"}, {"outcome", "ANSWERED"}, {"durationSeconds", 65}}).status, 201);
  board = st.call("GET", "/partner/native-crm/leads/board").json();
  EXPECT_TRUE(board["missedCalls"].empty());
  ASSERT_EQ(board["items"].size(), 1u);
  EXPECT_EQ(board["items"][0]["calls"].size(), 2u);
  EXPECT_EQ(board["items"][0]["notes"], "Перезвонить после обеда");

  // Another station sees none of it and cannot change it.
  std::string demo = world.login(world.demo().owner);
  // The demo owner gets 404 for this station's lead, the same answer as for a lead that does not
  // exist.
  EXPECT_EQ(st.call("PATCH", path, {{"stage", "CONTACTED"}}, demo).status, 404);
  EXPECT_EQ(st.call("POST", calls, {{"direction", "INBOUND"}, {"outcome", "MISSED"}}, demo).status, 404);
  json demo_items = st.call("GET", "/partner/native-crm/leads/board", {}, demo).json()["items"];
  for (const json& lead : demo_items) {
    EXPECT_NE(lead["id"], id);
  }
  // Without a token the board answers 401.
  EXPECT_EQ(world.client().get("/partner/native-crm/leads/board").status, 401);
}

}  // namespace
}  // namespace crmapi::testing
