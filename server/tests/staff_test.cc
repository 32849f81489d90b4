/*
 * Drives a station's staff features over HTTP: invitation codes, the restricted appointment views
 * of mechanics and dispatchers, master assignment against shifts, lunch breaks, days off and
 * overlaps, forward-only status changes, comments, the staff limit, and validation of shifts and
 * days off. StaffStation builds a separate station from a phone prefix for each test, so tests
 * never share appointments. Its join_as walks the whole employee path: create the user, invite
 * them, sign in and join. Any unexpected status during that setup throws an exception instead of
 * continuing.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/crypto.h"
#include "core/time.h"
#include "store/accounts.h"
#include "tests/calendar_fixture.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// Case start times below are tomorrow_at(0) plus minutes of the day in milliseconds; for example,
// 10 * 60 * kMinuteMs is 10:00.
constexpr std::int64_t kMinuteMs = 60LL * 1000;

// A station of its own with a second master, and employees who joined through invitation codes.
struct StaffStation {
  CalendarStation station;
  // Id of a second MASTER resource created by make; no employee is linked to it.
  std::string other_master;
  std::string mechanic_token;  // linked to station.master
  // Joined with no master, so this employee is not tied to one master's appointments.
  std::string dispatcher_token;

  static std::string join_as(const CalendarStation& st, const std::string& phone, const char* role,
                             const std::optional<std::string>& master) {
    World& world = World::get();
    // A random password per person; the role travels in the invite, not in the account.
    seed::Credential person{phone, core::new_password(), "Сотрудник", role};
    {
      auto lease = world.db().lease();
      // The account is created as an ordinary CLIENT; the staff role comes only from joining, and
      // the invite must name the same phone that signs in.
      auto user = store::create_user(*lease, {person.phone, person.name, "CLIENT", person.password});
      if (!user) throw std::runtime_error(user.error());
    }
    // A missing master is sent as JSON null. The server accepts that for a dispatcher but refuses
    // it for a mechanic with MASTER_NOT_FOUND, as the invitation test shows.
    json invite = {{"phone", phone}, {"role", role}, {"masterId", master ? json(*master) : json(nullptr)}};
    Reply invited = st.call("POST", "/partner/native-crm/staff/invite", invite);
    if (invited.status != 201) throw std::runtime_error("invite: " + invited.body);
    std::string token = world.login(person);
    // The plain code from the invite reply is what joins; the server stores only its hash.
    Reply joined = st.call("POST", "/partner/native-crm/staff/join", {{"code", invited.json()["code"]}}, token);
    if (joined.status != 200) throw std::runtime_error("join: " + joined.body);
    return token;
  }

  static StaffStation make(const std::string& prefix) {
    // Phones are the prefix plus 01, 02 and 03 for the station, the mechanic and the dispatcher,
    // for example +79998100001. Each test uses its own prefix so its users do not clash.
    StaffStation out{CalendarStation::make(prefix + "01"), {}, {}, {}};
    out.other_master = out.station.call("POST", "/partner/native-crm/resources", {{"name", "Второй мастер"}, {"kind", "MASTER"}})
                           .json()["id"].get<std::string>();
    out.mechanic_token = join_as(out.station, prefix + "02", "MECHANIC", out.station.master);
    out.dispatcher_token = join_as(out.station, prefix + "03", "DISPATCHER", std::nullopt);
    return out;
  }

  // Books on bay A unless another bay is given, with an optional master. Both 200 and 201 count as
  // success; any other status throws with the reply body.
  std::string book(std::int64_t starts, const std::optional<std::string>& master, int minutes = 60,
                   const std::string& bay = {}) const {
    json body = station.booking(bay.empty() ? station.bay_a : bay, starts, minutes);
    if (master) body["masterId"] = *master;
    Reply reply = station.call("POST", "/partner/native-crm/appointments", body);
    if (reply.status != 201 && reply.status != 200) throw std::runtime_error("book: " + reply.body);
    return reply.json()["id"].get<std::string>();
  }
};

std::vector<std::string> ids_of(const json& list) {
  std::vector<std::string> out;
  for (const json& a : list) out.push_back(a["id"]);
  return out;
}

TEST(StaffWorkspace, MechanicSeesOnlyHisMastersAppointments) {
  StaffStation s = StaffStation::make("+799981000");
  std::string mine = s.book(CalendarStation::tomorrow_at(10), s.station.master);
  std::string other = s.book(CalendarStation::tomorrow_at(11), s.other_master);
  std::string unassigned = s.book(CalendarStation::tomorrow_at(12), std::nullopt);

  const std::string list = "/partner/native-crm/staff/appointments";
  // The mechanic sees only his linked master's booking. The dispatcher sees all three, including
  // the unassigned one, in exactly this order.
  EXPECT_EQ(ids_of(s.station.call("GET", list, nullptr, s.mechanic_token).json()), std::vector<std::string>{mine});
  EXPECT_EQ(ids_of(s.station.call("GET", list, nullptr, s.dispatcher_token).json()),
            (std::vector<std::string>{mine, other, unassigned}));

  struct Case {
    std::string method, path;
    json body;
    long status;
    const char* error;
  } cases[] = {
      {"GET", list + "/" + mine + "/task", nullptr, 200, nullptr},
      {"GET", list + "/" + other + "/task", nullptr, 404, "APPOINTMENT_NOT_FOUND"},
      {"PATCH", list + "/" + other + "/status", {{"status", "ARRIVED"}}, 404, "APPOINTMENT_NOT_FOUND"},
      {"PATCH", list + "/" + other + "/notes", {{"notes", "чужая"}}, 404, "APPOINTMENT_NOT_FOUND"},
      {"PATCH", list + "/" + mine + "/assign", {{"masterId", nullptr}}, 403, "ROLE_FORBIDDEN"},
      {"GET", "/partner/native-crm/staff/masters", nullptr, 403, "ROLE_FORBIDDEN"},
      {"GET", "/partner/native-crm/staff", nullptr, 403, "ROLE_FORBIDDEN"},
      {"GET", "/partner/native-crm/master-schedules", nullptr, 403, "ROLE_FORBIDDEN"},
      {"GET", "/partner/native-crm/appointments-calendar", nullptr, 403, "ROLE_FORBIDDEN"},
      {"GET", "/partner/native-crm/customers", nullptr, 403, "ROLE_FORBIDDEN"},
  };
  for (const Case& c : cases) {
    Reply reply = s.station.call(c.method, c.path, c.body, s.mechanic_token);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path << " " << reply.body;
    if (c.error) {
      EXPECT_EQ(reply.json()["error"], c.error) << c.path;
    }
  }
  // The dispatcher reaches every appointment but not the owner's management.
  EXPECT_EQ(s.station.call("GET", list + "/" + other + "/task", nullptr, s.dispatcher_token).status, 200);
  EXPECT_EQ(s.station.call("GET", "/partner/native-crm/staff", nullptr, s.dispatcher_token).status, 403);
}

TEST(StaffWorkspace, AssignmentHonoursShiftLunchDaysOffAndOverlaps) {
  StaffStation s = StaffStation::make("+799982000");
  const std::string master = s.other_master;
  std::int64_t tomorrow = CalendarStation::tomorrow_at(0);
  // Every weekday from 10:00 to 17:00 (minutes 600 to 1020), with lunch from 13:00 to 14:00
  // (minutes 780 to 840).
  Reply shift = s.station.call("PUT", "/partner/native-crm/master-schedules/" + master,
                               {{"weekDays", {1, 2, 3, 4, 5, 6, 7}}, {"opensMinute", 600}, {"closesMinute", 1020},
                                {"breakStartMinute", 780}, {"breakEndMinute", 840}});
  ASSERT_EQ(shift.status, 200) << shift.body;
  std::int64_t day_after = tomorrow + core::kDayMs;
  // The day off is sent as a YYYY-MM-DD date in Moscow time, taken as the first ten characters of
  // the ISO text.
  std::string day_after_date = core::iso_moscow(day_after).substr(0, 10);
  ASSERT_EQ(s.station.call("POST", "/partner/native-crm/master-days-off",
                           {{"masterId", master}, {"day", day_after_date}, {"note", "Отпуск"}}).status, 201);
  s.book(CalendarStation::tomorrow_at(15), master);  // the master's own booking on bay A

  struct Case {
    const char* what;
    std::int64_t starts;
    int minutes;
    long status;
    const char* error;
  } cases[] = {
      {"inside the shift", tomorrow + 10 * 60 * kMinuteMs, 60, 200, nullptr},
      {"before the shift opens", tomorrow + 9 * 60 * kMinuteMs, 60, 409, "MASTER_UNAVAILABLE"},
      {"over the lunch break", tomorrow + (12 * 60 + 30) * kMinuteMs, 60, 409, "MASTER_UNAVAILABLE"},
      {"past the shift's end", tomorrow + 16 * 60 * kMinuteMs, 120, 409, "MASTER_UNAVAILABLE"},
      {"on a day off", day_after + 11 * 60 * kMinuteMs, 60, 409, "MASTER_UNAVAILABLE"},
      {"overlapping his booking", tomorrow + (15 * 60 + 30) * kMinuteMs, 60, 409, "MASTER_BUSY"},
  };
  for (const Case& c : cases) {
    // Each case books bay B without a master and only then assigns one, so bays never conflict and
    // only the master's own timetable decides.
    std::string appointment = s.book(c.starts, std::nullopt, c.minutes, s.station.bay_b);
    Reply reply = s.station.call("PATCH", "/partner/native-crm/staff/appointments/" + appointment + "/assign",
                                 {{"masterId", master}}, s.dispatcher_token);
    EXPECT_EQ(reply.status, c.status) << c.what << " " << reply.body;
    if (c.error) {
      EXPECT_EQ(reply.json()["error"], c.error) << c.what;
    }
    // Cancel it again so the next case finds bay B free.
    s.station.call("PATCH", "/partner/native-crm/appointments/" + appointment, {{"status", "CANCELLED"}});
  }
  // "Без мастера" clears the master.
  std::string appointment = s.book(tomorrow + 10 * 60 * kMinuteMs, master, 60, s.station.bay_b);
  // Sending masterId null through the assign route clears an existing master, and the reply shows
  // masterId as null.
  Reply cleared = s.station.call("PATCH", "/partner/native-crm/staff/appointments/" + appointment + "/assign",
                                 {{"masterId", nullptr}}, s.dispatcher_token);
  ASSERT_EQ(cleared.status, 200) << cleared.body;
  EXPECT_TRUE(cleared.json()["masterId"].is_null());
}

TEST(StaffWorkspace, StatusMovesOnlyForwardAndNeverForMarketplaceBookings) {
  StaffStation s = StaffStation::make("+799983000");
  std::string id = s.book(CalendarStation::tomorrow_at(10), s.station.master);
  std::string marketplace = s.book(CalendarStation::tomorrow_at(12), s.station.master);
  {
    auto lease = World::get().db().lease();
    // Setting a request id and MARKETPLACE origin directly in the database makes this a booking
    // whose status the staff route must refuse to change.
    lease->prepare("UPDATE appointments SET request_id = 'req-1', origin = 'MARKETPLACE' WHERE id = ?1")
        .bind(1, marketplace).run();
  }
  const std::string path = "/partner/native-crm/staff/appointments/" + id + "/status";
  // All steps act on one appointment in turn. Jumping straight to IN_PROGRESS, going back to
  // CONFIRMED, repeating the current status and cancelling once DONE are each refused with 409. An
  // unknown status name is a 400 validation error instead.
  struct Step {
    const char* status;
    long code;
    const char* error;
  } steps[] = {
      {"IN_PROGRESS", 409, "INVALID_TRANSITION"}, {"ARRIVED", 200, nullptr},
      {"CONFIRMED", 409, "INVALID_TRANSITION"},   {"IN_PROGRESS", 200, nullptr},
      {"IN_PROGRESS", 409, "INVALID_TRANSITION"}, {"DONE", 200, nullptr},
      {"CANCELLED", 409, "INVALID_TRANSITION"},   {"FINISHED", 400, "VALIDATION_ERROR"},
  };
  for (const Step& step : steps) {
    Reply reply = s.station.call("PATCH", path, {{"status", step.status}}, s.mechanic_token);
    EXPECT_EQ(reply.status, step.code) << step.status << " " << reply.body;
    if (step.error) {
      EXPECT_EQ(reply.json()["error"], step.error) << step.status;
    }
  }
  Reply refused = s.station.call("PATCH", "/partner/native-crm/staff/appointments/" + marketplace + "/status",
                                 {{"status", "ARRIVED"}}, s.mechanic_token);
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.json()["error"], "MARKETPLACE_STATUS_VIA_REQUEST");

  // A finished task keeps its comment.
  Reply closed = s.station.call("PATCH", "/partner/native-crm/staff/appointments/" + id + "/notes",
                                {{"notes", "поздно"}}, s.mechanic_token);
  EXPECT_EQ(closed.status, 409);
  EXPECT_EQ(closed.json()["error"], "APPOINTMENT_CLOSED");
}

TEST(StaffWorkspace, CommentIsSavedUpToAThousandCharacters) {
  StaffStation s = StaffStation::make("+799984000");
  std::string id = s.book(CalendarStation::tomorrow_at(10), s.station.master);
  const std::string path = "/partner/native-crm/staff/appointments/" + id;
  std::string longest;
  // 1000 Cyrillic letters take 2000 bytes in UTF-8. The test passes only if 1001 letters are
  // refused and exactly 1000 are stored whole.
  for (int i = 0; i < 1000; ++i) longest += "ж";
  EXPECT_EQ(s.station.call("PATCH", path + "/notes", {{"notes", longest + "ж"}}, s.mechanic_token).status, 400);
  EXPECT_EQ(s.station.call("PATCH", path + "/notes", {{"notes", longest}}, s.mechanic_token).status, 200);
  Reply task = s.station.call("GET", path + "/task", nullptr, s.mechanic_token);
  EXPECT_EQ(task.json()["notes"], longest);
  // A fresh booking has no work order yet and no additional works, shown as null and as an empty
  // array.
  EXPECT_TRUE(task.json()["workOrder"].is_null());
  EXPECT_EQ(task.json()["additionalWorks"], json::array());
}

TEST(StaffManagement, InvitationCodesAreHashedPersonalAndSingleUse) {
  CalendarStation st = CalendarStation::make("+79998500001");
  World& world = World::get();
  // Both people exist only as CLIENT accounts. Only person is invited; stranger later tries to use
  // that code.
  seed::Credential person{"+79998500002", core::new_password(), "Пётр Новиков", "MECHANIC"};
  seed::Credential stranger{"+79998500003", core::new_password(), "Чужой", ""};
  {
    auto lease = world.db().lease();
    ASSERT_TRUE(store::create_user(*lease, {person.phone, person.name, "CLIENT", person.password}));
    ASSERT_TRUE(store::create_user(*lease, {stranger.phone, stranger.name, "CLIENT", stranger.password}));
  }
  struct Bad {
    json body;
    long status;
    const char* error;
  } bad[] = {
      {{{"phone", "12"}, {"role", "MECHANIC"}, {"masterId", st.master}}, 400, "INVALID_PHONE"},
      {{{"phone", "8 999 850-00-02"}, {"role", "MECHANIC"}, {"masterId", nullptr}}, 400, "MASTER_NOT_FOUND"},
      {{{"phone", "8 999 850-00-02"}, {"role", "MECHANIC"}, {"masterId", st.bay_a}}, 400, "MASTER_NOT_FOUND"},
      {{{"phone", "8 999 850-00-02"}, {"role", "OWNER"}}, 400, "VALIDATION_ERROR"},
  };
  for (const Bad& b : bad) {
    Reply reply = st.call("POST", "/partner/native-crm/staff/invite", b.body);
    EXPECT_EQ(reply.status, b.status) << b.body;
    EXPECT_EQ(reply.json()["error"], b.error) << b.body;
  }
  Reply invited = st.call("POST", "/partner/native-crm/staff/invite",
                          {{"phone", "8 (999) 850-00-02"}, {"role", "MECHANIC"}, {"masterId", st.master}});
  ASSERT_EQ(invited.status, 201) << invited.body;
  std::string code = invited.json()["code"];
  EXPECT_EQ(invited.json()["phone"], "+79998500002");
  // The plain code appears in no row of staff_invitations; exactly one row holds its SHA-256 hex
  // digest.
  EXPECT_EQ(scalar_text(world.db(), "SELECT COUNT(*) FROM staff_invitations WHERE code_hash = ?1", code), "0");
  EXPECT_EQ(scalar_text(world.db(), "SELECT COUNT(*) FROM staff_invitations WHERE code_hash = ?1",
                        core::sha256_hex(code)), "1");

  Reply listed = st.call("GET", "/partner/native-crm/staff");
  // An open invitation is already listed as an inactive employee.
  ASSERT_EQ(listed.json().size(), 1u);
  EXPECT_EQ(listed.json()[0]["active"], false);

  std::string stranger_token = world.login(stranger);
  // The code is bound to the invited phone, so a different signed-in user gets 403 and the code
  // stays usable.
  Reply wrong_phone = st.call("POST", "/partner/native-crm/staff/join", {{"code", code}}, stranger_token);
  EXPECT_EQ(wrong_phone.status, 403);
  EXPECT_EQ(wrong_phone.json()["error"], "INVITE_PHONE_MISMATCH");

  std::string token = world.login(person);
  // Before joining, the person has no staff record (404). After joining, he is a mechanic linked
  // to the station's master, and reusing the same code gives 404.
  EXPECT_EQ(world.client().get("/partner/native-crm/staff/me", token).status, 404);
  Reply joined = st.call("POST", "/partner/native-crm/staff/join", {{"code", code}}, token);
  ASSERT_EQ(joined.status, 200) << joined.body;
  Reply me = world.client().get("/partner/native-crm/staff/me", token);
  EXPECT_EQ(me.json()["role"], "MECHANIC");
  EXPECT_EQ(me.json()["masterName"], "Мастер");
  EXPECT_EQ(st.call("POST", "/partner/native-crm/staff/join", {{"code", code}}, token).status, 404);

  Reply employees = st.call("GET", "/partner/native-crm/staff");
  ASSERT_EQ(employees.json().size(), 1u);
  EXPECT_EQ(employees.json()[0]["active"], true);
  EXPECT_EQ(employees.json()[0]["user"]["name"], "Пётр Новиков");
  EXPECT_EQ(employees.json()[0]["master"]["name"], "Мастер");

  // Switched off, the employee is out of the station at once.
  std::string member = employees.json()[0]["id"];
  // Deactivating the member removes both his staff profile and his access to staff routes, without
  // him signing in again.
  ASSERT_EQ(st.call("PATCH", "/partner/native-crm/staff/" + member, {{"active", false}}).status, 200);
  EXPECT_EQ(world.client().get("/partner/native-crm/staff/me", token).status, 404);
  EXPECT_EQ(st.call("GET", "/partner/native-crm/staff/appointments", nullptr, token).status, 403);

  // An expired code is refused.
  Reply again = st.call("POST", "/partner/native-crm/staff/invite",
                        {{"phone", person.phone}, {"role", "DISPATCHER"}, {"masterId", st.master}});
  ASSERT_EQ(again.status, 201);
  {
    auto lease = world.db().lease();
    // Moves the expiry one millisecond into the past directly in the database, finding the row by
    // hashing the code the same way the server stores it.
    lease->prepare("UPDATE staff_invitations SET expires_at = ?1 WHERE code_hash = ?2")
        .bind(1, core::now_ms() - 1).bind(2, core::sha256_hex(again.json()["code"].get<std::string>())).run();
  }
  // An expired code answers 410, unlike the 404 for a code already used.
  EXPECT_EQ(st.call("POST", "/partner/native-crm/staff/join", {{"code", again.json()["code"]}}, token).status, 410);
}

TEST(StaffManagement, StaffLimitCountsEmployeesAndOpenInvitations) {
  CalendarStation st = CalendarStation::make("+79998600000");
  // Twenty open invitations to the distinct phones +79998601000 to +79998601019 reach the limit.
  // The twenty-first is refused although nobody has joined.
  for (int i = 0; i < 20; ++i) {
    char phone[16];
    std::snprintf(phone, sizeof phone, "+799986010%02d", i);
    ASSERT_EQ(st.call("POST", "/partner/native-crm/staff/invite", {{"phone", phone}, {"role", "DISPATCHER"}}).status, 201);
  }
  Reply refused = st.call("POST", "/partner/native-crm/staff/invite", {{"phone", "+79998602000"}, {"role", "DISPATCHER"}});
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.json()["error"], "STAFF_LIMIT");
}

TEST(StaffManagement, ShiftsAndDaysOffAreRefusedForBadInputAndBookedTimes) {
  StaffStation s = StaffStation::make("+799987000");
  const std::string shift_path = "/partner/native-crm/master-schedules/" + s.station.master;
  // A valid shift from 09:00 to 18:00 (minutes 540 to 1080) every day, with no lunch. with()
  // overlays single fields on it, so each bad case breaks one rule.
  json good = {{"weekDays", {1, 2, 3, 4, 5, 6, 7}}, {"opensMinute", 540}, {"closesMinute", 1080},
               {"breakStartMinute", nullptr}, {"breakEndMinute", nullptr}};
  auto with = [&good](json changes) {
    json body = good;
    body.update(changes);
    return body;
  };
  struct Bad {
    const char* what;
    json body;
    const char* error;
  } bad[] = {
      {"day 8", with({{"weekDays", {1, 8}}}), "INVALID_WEEK_DAYS"},
      {"no day", with({{"weekDays", json::array()}}), "INVALID_WEEK_DAYS"},
      {"closing before opening", with({{"closesMinute", 500}}), "INVALID_SHIFT_HOURS"},
      {"lunch outside", with({{"breakStartMinute", 1080}, {"breakEndMinute", 1140}}), "INVALID_BREAK"},
      {"lunch without its end", with({{"breakStartMinute", 780}}), "INVALID_BREAK"},
  };
  for (const Bad& b : bad) {
    Reply reply = s.station.call("PUT", shift_path, b.body);
    EXPECT_EQ(reply.status, 400) << b.what;
    EXPECT_EQ(reply.json()["error"], b.error) << b.what;
  }
  // A booking at 10:00 tomorrow rules out a shift from noon, a lunch over it and a day off on it.
  s.book(CalendarStation::tomorrow_at(10), s.station.master);
  std::string tomorrow = core::iso_moscow(CalendarStation::tomorrow_at(0)).substr(0, 10);
  // 720 minutes is 12:00, after the 10:00 booking; 600 to 660 is 10:00 to 11:00, exactly the hour
  // the booking occupies.
  json later = with({{"opensMinute", 720}});
  json lunch = with({{"breakStartMinute", 600}, {"breakEndMinute", 660}});
  for (const json& body : {later, lunch}) {
    Reply reply = s.station.call("PUT", shift_path, body);
    EXPECT_EQ(reply.status, 409) << body;
    EXPECT_EQ(reply.json()["error"], "FUTURE_BOOKINGS");
  }
  Reply day_off = s.station.call("POST", "/partner/native-crm/master-days-off",
                                 {{"masterId", s.station.master}, {"day", tomorrow}, {"note", ""}});
  EXPECT_EQ(day_off.status, 409);
  EXPECT_EQ(day_off.json()["error"], "FUTURE_BOOKINGS");
  Reply past = s.station.call("POST", "/partner/native-crm/master-days-off",
                              {{"masterId", s.station.master}, {"day", "2020-01-01"}});
  // A date in the past is refused as INVALID_DAY; only the error code is checked here.
  EXPECT_EQ(past.json()["error"], "INVALID_DAY");

  // A 13:00–14:00 lunch does not touch the 10:00 booking, so this shift is accepted. The schedule
  // then lists a single shift, with weekDays returned as a comma-separated string.
  ASSERT_EQ(s.station.call("PUT", shift_path, with({{"breakStartMinute", 780}, {"breakEndMinute", 840}})).status, 200);
  Reply loaded = s.station.call("GET", "/partner/native-crm/master-schedules");
  ASSERT_EQ(loaded.json()["shifts"].size(), 1u);
  EXPECT_EQ(loaded.json()["shifts"][0]["weekDays"], "1,2,3,4,5,6,7");
  EXPECT_EQ(loaded.json()["shifts"][0]["breakStartMinute"], 780);
}

}  // namespace
}  // namespace crmapi::testing
