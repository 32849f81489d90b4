/*
 * Checks, through a test server that all tests share, how station status and account role decide
 * access. /crm/access reports approval with a reason, and station routes refuse with 403 and an
 * error code. The staff and profile routes return role data, and the workspace snapshot and the
 * leads summary are checked against seeded data. The one test that suspends the demo station sets
 * it back to APPROVED, because World holds a single station for every test.
 */
#include <gtest/gtest.h>

#include "core/crypto.h"
#include "core/time.h"
#include "store/accounts.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

TEST(CrmAccess, FollowsTheStationState) {
  World& world = World::get();
  // Each case has its own phone number, so every case creates a distinct owner and station.
  struct Case {
    const char* phone;
    const char* status;
    bool approved;
    json reason;
    const char* station_error;  // the refusal of a station route, nullptr when allowed
  } cases[] = {
      {"+79997000001", "APPROVED", true, nullptr, nullptr},
      {"+79997000002", "PENDING", false, "PENDING_APPROVAL", "CRM_NOT_APPROVED"},
      {"+79997000003", "SUSPENDED", false, "CRM_SUSPENDED", "CRM_SUSPENDED"},
  };
  for (const Case& c : cases) {
    std::string password = core::new_password();
    {
      auto lease = world.db().lease();
      ASSERT_TRUE(store::create_user(*lease, {c.phone, "Владелец", "SERVICE", password}));
      ASSERT_TRUE(store::create_station(*lease, c.phone, std::string("СТО ") + c.status, c.status));
    }
    std::string token = world.login({c.phone, password, "", ""});
    Reply access = world.client().get("/crm/access", token);
    ASSERT_EQ(access.status, 200);
    // An approved station reports a null reason; a pending one has PENDING_APPROVAL as its access
    // reason but is refused on station routes with CRM_NOT_APPROVED.
    EXPECT_EQ(access.json()["approved"], c.approved) << c.status;
    EXPECT_EQ(access.json()["reason"], c.reason) << c.status;
    Reply snapshot = world.client().get("/partner/native-crm", token);
    if (c.station_error == nullptr) {
      EXPECT_EQ(snapshot.status, 200) << c.status;
    } else {
      EXPECT_EQ(snapshot.status, 403) << c.status;
      EXPECT_EQ(snapshot.json()["error"], c.station_error) << c.status;
    }
  }
}

TEST(CrmAccess, SuspendingAStationClosesItForItsEmployeesToo) {
  World& world = World::get();
  // employees[1] is the demo's dispatcher, which shows that suspension reaches staff and not only
  // the owner.
  std::string token = world.login(world.demo().employees[1]);
  EXPECT_EQ(world.client().get("/crm/access", token).json()["approved"], true);
  {
    auto lease = world.db().lease();
    ASSERT_TRUE(store::set_station_status(*lease, world.demo().station_id, "SUSPENDED"));
  }
  Reply access = world.client().get("/crm/access", token);
  EXPECT_EQ(access.json()["approved"], false);
  EXPECT_EQ(access.json()["reason"], "CRM_SUSPENDED");
  EXPECT_EQ(world.client().get("/partner/native-crm/leads/summary", token).status, 403);
  // The status is restored because the other tests use the same demo station through the same
  // World.
  auto lease = world.db().lease();
  ASSERT_TRUE(store::set_station_status(*lease, world.demo().station_id, "APPROVED"));
}

TEST(StaffLookup, AnswersOwnerAndEmployeesAndRefusesOthers) {
  World& world = World::get();
  const auto& demo = world.demo();
  struct Case {
    const seed::Credential* who;
    long status;
    const char* role;
    const char* master;
  } cases[] = {
      {&demo.owner, 200, "OWNER", nullptr},
      {&demo.employees[0], 200, "MECHANIC", "Иван Петров"},
      {&demo.employees[1], 200, "DISPATCHER", nullptr},
      {&demo.stranger, 404, nullptr, nullptr},
      {&demo.admin, 404, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    Reply reply = world.client().get("/partner/native-crm/staff/me", world.login(*c.who));
    ASSERT_EQ(reply.status, c.status) << c.who->name;
    json body = reply.json();
    if (c.role == nullptr) {
      // Callers with no staff record, here the stranger and the administrator, get 404
      // STAFF_NOT_FOUND rather than a role refusal.
      EXPECT_EQ(body["error"], "STAFF_NOT_FOUND");
      continue;
    }
    EXPECT_EQ(body["role"], c.role);
    EXPECT_EQ(body["serviceName"], "Автосервис «Мотор-Сити»");
    EXPECT_EQ(body["masterName"], c.master ? json(c.master) : json(nullptr));
  }
  // Without a token the same route answers 401, not 404.
  EXPECT_EQ(world.client().get("/partner/native-crm/staff/me").status, 401);
}

TEST(CrmAccess, LeavesAccountsWithoutAStationToTheRoleAndStaffChecks) {
  World& world = World::get();
  std::string stranger = world.login(world.demo().stranger);
  // An account without a station is reported approved here; the refusal is left to the station
  // routes, which answer NO_STATION_ACCESS.
  EXPECT_EQ(world.client().get("/crm/access", stranger).json()["approved"], true);
  Reply snapshot = world.client().get("/partner/native-crm", stranger);
  EXPECT_EQ(snapshot.status, 403);
  EXPECT_EQ(snapshot.json()["error"], "NO_STATION_ACCESS");
  std::string admin = world.login(world.demo().admin);
  EXPECT_EQ(world.client().get("/crm/access", admin).json()["approved"], true);
  EXPECT_EQ(world.client().get("/partner/native-crm", admin).status, 403);
  EXPECT_EQ(world.client().get("/partner/native-crm/staff/me", admin).status, 404);
}

TEST(Account, MeAnswersTheSignedInUser) {
  World& world = World::get();
  Reply me = world.client().get("/me", world.login(world.demo().employees[0]));
  ASSERT_EQ(me.status, 200);
  // The account role stays CLIENT even for a station mechanic; the staff role is answered by
  // /staff/me instead.
  EXPECT_EQ(me.json()["role"], "CLIENT");
  EXPECT_EQ(me.json()["name"], "Иван Петров");
  EXPECT_EQ(me.json()["phone"], world.demo().employees[0].phone);
}

TEST(Workspace, SnapshotCarriesTheStationSchedule) {
  World& world = World::get();
  Reply reply = world.client().get("/partner/native-crm", world.login(world.demo().owner));
  ASSERT_EQ(reply.status, 200);
  json body = reply.json();
  EXPECT_EQ(body["center"]["name"], "Автосервис «Мотор-Сити»");
  EXPECT_EQ(body["center"]["id"], world.demo().station_id);
  EXPECT_EQ(body["config"]["timezone"], "Europe/Moscow");
  EXPECT_EQ(body["config"]["enabled"], true);
  EXPECT_EQ(body["config"]["weekDays"], "1,2,3,4,5,6");
  EXPECT_EQ(body["externalBlocked"], false);
  EXPECT_TRUE(body["externalProvider"].is_null());
  ASSERT_FALSE(body["appointments"].empty());
  const json& first = body["appointments"][0];
  for (const char* key : {"id", "startsAt", "endsAt", "status", "clientName", "phone", "carLabel", "workLabel", "notes",
                          "resourceId", "masterId", "customerId", "vehicleId", "requestId", "origin", "priceRub",
                          "imagePath"}) {
    EXPECT_TRUE(first.contains(key)) << key;
  }
  // Times carry the station's offset, +03:00 for Europe/Moscow.
  EXPECT_NE(first["startsAt"].get<std::string>().find("+03:00"), std::string::npos);
  int bays = 0, masters = 0;
  // Resources of kind POST count as bays, and every other kind counts as a master.
  for (const json& resource : body["resources"]) (resource["kind"] == "POST" ? bays : masters)++;
  EXPECT_EQ(bays, 5);
  EXPECT_EQ(masters, 4);
  EXPECT_FALSE(body["durations"].empty());
  // The demo's two working branches and its switched-off one.
  EXPECT_EQ(body["branches"].size(), 3u);
}

TEST(Leads, SummaryCountsOverdueAndNewLeads) {
  World& world = World::get();
  const std::string phone = "+79997100001";
  const std::string password = core::new_password();
  std::string station;
  {
    auto lease = world.db().lease();
    ASSERT_TRUE(store::create_user(*lease, {phone, "Владелец", "SERVICE", password}));
    auto created = store::create_station(*lease, phone, "СТО для счётчиков", "APPROVED");
    ASSERT_TRUE(created);
    station = *created;
    // Next-contact times lie an hour, a minute or two hours around now. Past times on open stages
    // count as overdue, and closed stages never do, so overdue is 2 and newLeads is 2.
    std::int64_t now = core::now_ms();
    struct Lead {
      const char* stage;
      std::optional<std::int64_t> next_contact;
    } leads[] = {
        {"NEW", now - 3600000},       // new and overdue
        {"NEW", now + 3600000},       // new, call-back later
        {"CONTACTED", now - 60000},   // overdue
        {"QUOTED", std::nullopt},     // neither
        {"WON", now - 7200000},       // closed: never overdue
        {"LOST", now - 7200000},      // closed: never overdue
    };
    for (const Lead& lead : leads) {
      lease->prepare("INSERT INTO leads (id, station_id, name, subject, stage, next_contact_at, created_at, updated_at) "
                     "VALUES (?1, ?2, 'Клиент', 'Вопрос', ?3, ?4, ?5, ?5)")
          .bind(1, core::new_uuid()).bind(2, station).bind(3, lead.stage).bind(4, lead.next_contact).bind(5, now).run();
    }
  }
  std::string token = world.login({phone, password, "", ""});
  Reply before = world.client().get("/partner/native-crm/leads/summary", token);
  ASSERT_EQ(before.status, 200);
  EXPECT_EQ(before.json(), (json{{"overdue", 2}, {"newLeads", 2}}));
  // The posted lead carries no next-contact time, so it raises newLeads to 3 and leaves overdue at
  // 2.
  ASSERT_EQ(world.client()
                .post_json("/partner/native-crm/leads", {{"name", "Тимур"}, {"subject", "Замена лампы ближнего света"}},
                           token)
                .status,
            201);
  EXPECT_EQ(world.client().get("/partner/native-crm/leads/summary", token).json(), (json{{"overdue", 2}, {"newLeads", 3}}));
}

}  // namespace
}  // namespace crmapi::testing
