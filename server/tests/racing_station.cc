/*
 * Sets up a fresh station that several servers share over one database, and runs races against it.
 * In each race, every racer thread sends the same kind of write through a server chosen by its
 * index, and the check counts which replies won. The constructor signs the owner in once per
 * server, sets up the calendar through server 0 and adds the bay through the last server. `call`
 * attaches that server's own token, and `booking` builds the body that the slot race posts. The
 * slot race books hour 12 and the payment race books hour 10, so both can run on one station.
 */
#include "tests/racing_station.h"

#include <gtest/gtest.h>

#include "core/crypto.h"
#include "core/time.h"
#include "tests/test_server.h"

namespace crmapi::testing {

namespace {

using nlohmann::json;

// Path prefix of every station route used here; later paths are built by appending to it.
const std::string kCrm = "/partner/native-crm";

}  // namespace

// Needs at least one server: both `call(0, ...)` and `call(servers - 1, ...)` index `tokens_`,
// which is only filled by the loop below.
RacingStation::RacingStation(ServerClient client, std::size_t servers, const seed::Credential& owner)
    : client_(std::move(client)) {
  // Token i must belong to server i, because `call` picks `tokens_.at(server)` for the server it
  // sends to.
  for (std::size_t server = 0; server < servers; ++server) {
    tokens_.push_back(World::login(client_(server), owner));
  }
  // 540 and 1080 are minutes from midnight, 9·60 = 09:00 and 18·60 = 18:00, on all seven week
  // days. The 60-minute step and 7-day horizon put tomorrow's whole hours, such as 12:00 and
  // 10:00, inside the bookable range.
  EXPECT_EQ(call(0, "PUT", kCrm + "/settings",
                 {{"enabled", true}, {"weekDays", {1, 2, 3, 4, 5, 6, 7}}, {"opensMinute", 540}, {"closesMinute", 1080},
                  {"stepMinutes", 60}, {"durationMin", 60}, {"horizonDays", 7}})
                .status,
            200);
  // Sent through the last server while the settings went through server 0; with one server both
  // land on server 0.
  Reply added = call(servers - 1, "POST", kCrm + "/resources", {{"name", "Пост А"}, {"kind", "POST"}});
  EXPECT_EQ(added.status, 201) << added.body;
  // `bay_` stays empty if the reply has no id, and every later booking then sends that empty
  // resource id.
  bay_ = added.json().value("id", "");
}

// A null body, the default, is sent as an empty string so GET calls carry no JSON; the JSON
// content type header is sent either way.
Reply RacingStation::call(std::size_t server, const std::string& method, const std::string& path,
                          const json& body) const {
  return client_(server).send(method, path, body.is_null() ? std::string() : body.dump(),
                              {"Authorization: Bearer " + tokens_.at(server), "Content-Type: application/json"});
}

json RacingStation::booking(int hour) const {
  // Start of today in Moscow plus one day gives tomorrow's midnight, then `hour` hours in
  // milliseconds are added. For example, hour 12 gives tomorrow 12:00 Moscow time. The `LL` suffix
  // keeps the product 64-bit before it is added to the timestamp.
  std::int64_t starts = core::moscow_day_start(core::now_ms()) + core::kDayMs + hour * 3600 * 1000LL;
  return {{"resourceId", bay_},          {"startsAt", core::iso_moscow(starts)}, {"durationMin", 60},
          {"clientName", "Тестов Тест"}, {"phone", "+79990001122"},           {"workLabel", "Замена масла"}};
}

// Every racer posts the identical body for the same slot, so exactly one may get 201 and all
// others 409 with SLOT_TAKEN. Any other status counts as neither and fails the second expectation.
void expect_one_booking_of_a_slot(const RacingStation& st, int racers) {
  const json body = st.booking(12);
  auto replies = race(racers, st.servers(), [&](std::size_t server) {
    return st.call(server, "POST", kCrm + "/appointments", body);
  });
  int created = 0;
  int taken = 0;
  for (const Reply& reply : replies) {
    if (reply.status == 201) ++created;
    if (reply.status == 409 && reply.json()["error"] == "SLOT_TAKEN") ++taken;
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(taken, racers - 1);
}

void expect_one_payment_per_token(const RacingStation& st, int racers) {
  // The order is opened on the last server for an appointment made through server 0, so the order
  // path works across servers before the race starts.
  Reply appointment = st.call(0, "POST", kCrm + "/appointments", st.booking(10));
  ASSERT_EQ(appointment.status, 201) << appointment.body;
  Reply opened = st.call(st.servers() - 1, "POST", kCrm + "/orders", {{"appointmentId", appointment.json()["id"]}});
  ASSERT_EQ(opened.status, 201) << opened.body;
  const std::string order = kCrm + "/orders/" + opened.json()["id"].get<std::string>();
  // One 9000 ₽ work line, so a single 9000 ₽ payment leaves nothing due.
  ASSERT_EQ(st.call(0, "POST", order + "/lines", {{"kind", "WORK"}, {"title", "Ремонт"}, {"quantity", 1}, {"priceRub", 9000}})
                .status,
            201);
  // One token shared by all racers: every post is the same payment, so the server must keep one
  // and answer the rest as replays.
  const json payment = {{"token", core::new_uuid()}, {"amountRub", 9000}, {"method", "CARD"}, {"advance", false}};
  auto replies = race(racers, st.servers(), [&](std::size_t server) {
    return st.call(server, "POST", order + "/payments", payment);
  });
  int fresh = 0;
  for (const Reply& reply : replies) {
    EXPECT_EQ(reply.status, 201) << reply.body;
    // Replays are all expected as 201 but carry a `repeated` field; the one reply without it is
    // the single real write.
    if (!reply.json().contains("repeated")) ++fresh;
  }
  EXPECT_EQ(fresh, 1);
  // Each server must read back one journal entry, 9000 paid and 0 due, whichever server took the
  // write.
  for (std::size_t server = 0; server < st.servers(); ++server) {
    json journal = st.call(server, "GET", order + "/payments").json();
    EXPECT_EQ(journal["entries"].size(), 1u) << server;
    EXPECT_EQ(journal["paidRub"], 9000) << server;
    EXPECT_EQ(journal["dueRub"], 0) << server;
  }
}

// The item has a fresh SKU from the first 8 characters of a new UUID, so reruns never collide.
// Ending at zero on hand needs `racers >= units`; with fewer racers, stock would remain.
void expect_the_last_units_go_once(const RacingStation& st, int racers, int units) {
  Reply created = st.call(0, "POST", kCrm + "/stock/items",
                          {{"sku", "T-" + core::new_uuid().substr(0, 8)}, {"title", "Тестовая деталь"},
                           {"category", "FILTERS"}, {"unit", "шт"}, {"purchaseRub", 100}, {"saleRub", 150},
                           {"minStock", 0}, {"locationCode", "A-01-01"}});
  ASSERT_EQ(created.status, 201) << created.body;
  const json item_id = created.json()["item"]["id"];
  // Receiving answers 200, not 201, and goes through the last server.
  ASSERT_EQ(st.call(st.servers() - 1, "POST", kCrm + "/stock/warehouse/receive",
                    {{"itemId", item_id}, {"quantity", units}, {"note", ""}, {"token", core::new_uuid()}})
                .status,
            200);
  auto replies = race(racers, st.servers(), [&](std::size_t server) {
    // A new token per racer, so no write-off is taken as a replay of another and each must be
    // judged against stock alone.
    return st.call(server, "POST", kCrm + "/stock/warehouse/write-off",
                   {{"itemId", item_id}, {"quantity", 1}, {"note", "Гонка"}, {"token", core::new_uuid()}});
  });
  int succeeded = 0;
  for (const Reply& reply : replies) {
    // Any 2xx counts as a write-off that went through; everything else must be exactly 409.
    if (reply.status / 100 == 2) {
      ++succeeded;
    } else {
      EXPECT_EQ(reply.status, 409) << reply.body;
    }
  }
  EXPECT_EQ(succeeded, units);
  // Every server must see both on-hand and available at zero once `units` write-offs have passed.
  for (std::size_t server = 0; server < st.servers(); ++server) {
    json state = st.call(server, "GET", kCrm + "/stock/warehouse/items/" + item_id.get<std::string>()).json()["item"];
    EXPECT_EQ(state["onHand"], 0) << server;
    EXPECT_EQ(state["available"], 0) << server;
  }
}

}  // namespace crmapi::testing
