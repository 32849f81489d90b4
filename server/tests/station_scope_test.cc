/*
 * Checks that a partner's token reaches only rows of its own station. A second approved station is
 * seeded straight into the database with one customer and one lead, both owners log in, and a
 * table of GET requests pairs each token with a path, an expected status and an optional check of
 * the body. The test then posts the same lead, with the same operation token, under both stations
 * to show that writes and their replay tokens are kept per station.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/crypto.h"
#include "core/time.h"
#include "store/accounts.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// Login credential of the seeded owner plus the id of the station's only lead, which the cases try
// to reach from the demo station.
struct OtherStation {
  seed::Credential owner;
  std::string lead_id;
};

// A second approved station with one customer and one lead of its own.
OtherStation make_other_station(World& world) {
  // The credential holds phone, a fresh password, name and an empty fourth field; lead_id is
  // filled in below once the lead is inserted.
  OtherStation other{{"+79996000001", core::new_password(), "Борис Зайцев", ""}, {}};
  auto lease = world.db().lease();
  EXPECT_TRUE(store::create_user(*lease, {other.owner.phone, other.owner.name, "SERVICE", other.owner.password}));
  auto station = store::create_station(*lease, other.owner.phone, "Шиномонтаж «Колесо»", "APPROVED");
  EXPECT_TRUE(station);
  std::int64_t now = core::now_ms();
  // The customer belongs to the new station, so a search from the demo station has a row it must
  // not return.
  lease->prepare("INSERT INTO customers (id, station_id, name, phone, created_at) VALUES (?1, ?2, 'Зайцев Борис', '+79035559999', ?3)")
      .bind(1, core::new_uuid()).bind(2, *station).bind(3, now).run();
  other.lead_id = core::new_uuid();
  lease->prepare("INSERT INTO leads (id, station_id, name, subject, created_at, updated_at) VALUES (?1, ?2, 'Зайцев', 'Хранение шин', ?3, ?3)")
      .bind(1, other.lead_id).bind(2, *station).bind(3, now).run();
  return other;
}

std::string any_lead_of(World& world, const std::string& station_id) {
  // Takes an arbitrary lead of the given station; scalar_text yields the first column of the first
  // row.
  return scalar_text(world.db(), "SELECT id FROM leads WHERE station_id = ?1 LIMIT 1", station_id);
}

TEST(StationScope, OneStationCannotReadAnothersRows) {
  World& world = World::get();
  OtherStation other = make_other_station(world);
  std::string demo_lead = any_lead_of(world, world.demo().station_id);
  std::string demo_token = world.login(world.demo().owner);
  std::string other_token = world.login(other.owner);

  struct Case {
    const std::string* token;
    std::string path;
    long status;
    std::function<void(const json&)> check;
  } cases[] = {
      {&other_token, "/partner/native-crm/leads/" + demo_lead, 404, nullptr},
      {&demo_token, "/partner/native-crm/leads/" + other.lead_id, 404, nullptr},
      {&demo_token, "/partner/native-crm/leads/" + demo_lead, 200, nullptr},
      {&other_token, "/partner/native-crm/dashboard/search?q=%D0%A1%D0%BC%D0%B8%D1%80%D0%BD%D0%BE%D0%B2", 200,
       [](const json& body) { EXPECT_TRUE(body["items"].empty()) << body; }},
      {&demo_token, "/partner/native-crm/dashboard/search?q=%D0%97%D0%B0%D0%B9%D1%86%D0%B5%D0%B2", 200,
       [](const json& body) { EXPECT_TRUE(body["items"].empty()) << body; }},
      {&other_token, "/partner/native-crm/leads/summary", 200,
       [](const json& body) { EXPECT_EQ(body, (json{{"overdue", 0}, {"newLeads", 1}})); }},
      {&other_token, "/partner/native-crm", 200,
       [](const json& body) {
         // The second station's overview shows its own name and none of the demo station's
         // appointments or resources.
         EXPECT_EQ(body["center"]["name"], "Шиномонтаж «Колесо»");
         EXPECT_TRUE(body["appointments"].empty());
         EXPECT_TRUE(body["resources"].empty());
       }},
  };
  for (const Case& c : cases) {
    Reply reply = world.client().get(c.path, *c.token);
    EXPECT_EQ(reply.status, c.status) << c.path;
    // A lead of another station answers exactly like a missing one, with the same LEAD_NOT_FOUND
    // code.
    if (c.status == 404) {
      EXPECT_EQ(reply.json()["error"], "LEAD_NOT_FOUND");
    }
    // Cases with a nullptr check are tested on status alone; the search cases expect empty items,
    // since each percent-encoded UTF-8 term is meant to find nothing in the caller's station.
    if (c.check) c.check(reply.json());
  }

  // A write lands in the caller's own station, and an operation token belongs to one station only.
  json lead = {{"name", "Общий клиент"}, {"subject", "Диагностика подвески"}, {"token", core::new_uuid()}};
  Reply in_demo = world.client().post_json("/partner/native-crm/leads", lead, demo_token);
  Reply in_other = world.client().post_json("/partner/native-crm/leads", lead, other_token);
  ASSERT_EQ(in_demo.status, 201);
  ASSERT_EQ(in_other.status, 201);
  // The same token under another station is a new operation, not a replay, so the answer has no
  // repeated member.
  EXPECT_FALSE(in_other.json().contains("repeated"));
  EXPECT_NE(in_demo.json()["id"], in_other.json()["id"]);
  // The lead just created in the demo station stays invisible to the other station's token.
  EXPECT_EQ(world.client().get("/partner/native-crm/leads/" + in_demo.json()["id"].get<std::string>(), other_token).status,
            404);
}

}  // namespace
}  // namespace crmapi::testing
