/*
 * Tests intake acts of work orders, plus stock reservations under concurrency. ActFixture writes
 * straight into the database a CLIENT user, a customer and a vehicle linked to that user, and a
 * CONFIRMED appointment after everything already booked on the station's first bay. It then opens
 * a work order from that appointment through the API and logs the client in, and its helpers save
 * intake data, upload photos, send acts, list them and post client decisions. The tests drive
 * sending through its ordered checks, recompute the snapshot digest, and check that photos stay
 * frozen. They also race concurrent sends and reservations, and follow decisions, withdrawal on
 * unlink, and locking after cancellation.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "core/crypto.h"
#include "core/time.h"
#include "seed/demo_station.h"
#include "store/accounts.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// Base path of the station's work orders; order_path and the act routes are built on it.
const std::string kOrders = "/partner/native-crm/orders";
// Eight signature bytes followed by 48 filler bytes; tests compare served bytes and SHA-256
// checksums with this exact string, and appending one byte gives a photo with another checksum.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(48, '\x07');

// Builds a two-part body with the boundary XB that add_photo declares in its Content-Type header:
// a file part named photo, then a text part named caption. Data is inserted unescaped, so binary
// bytes pass through unchanged.
std::string multipart_photo(const std::string& data, const std::string& caption) {
  return "--XB\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"a.png\"\r\nContent-Type: image/png\r\n\r\n" +
         data + "\r\n--XB\r\nContent-Disposition: form-data; name=\"caption\"\r\n\r\n" + caption + "\r\n--XB--\r\n";
}

// A customer of the demo station with one vehicle, both linked to a person's account of their own,
// and an open work order for them on a fresh hour of the first bay.
struct ActFixture {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  Client client = world.client();
  // Adding 1000000 to a value below 8999999 keeps the suffix at seven digits, e.g. 234567 gives
  // +79991234567, so each fixture's client user gets a phone of its own in the shared database.
  seed::Credential person{"+7999" + std::to_string(1000000 + core::random_below(8999999)), core::new_password(),
                          "Клиент Акта", ""};
  // Filled at the end of the constructor by logging in as person; decide sends it whenever no
  // other bearer is given.
  std::string client_token;
  std::string customer = core::new_uuid();
  std::string vehicle = core::new_uuid();
  // Id of the order opened in the constructor; it stays empty if opening fails, which the EXPECT
  // there reports.
  std::string order;

  // Seeds rows on one leased connection inside braces, so the lease ends before any HTTP request
  // is made, then opens the order through the API.
  ActFixture() {
    std::string station = world.demo().station_id;
    std::int64_t now = core::now_ms();
    std::string appointment = core::new_uuid();
    {
      auto lease = world.db().lease();
      // The new user's id becomes customers.marketplace_user_id, which is what links this customer
      // to the person's account.
      auto user = store::create_user(*lease, {person.phone, person.name, "CLIENT", person.password});
      EXPECT_TRUE(user);
      lease->prepare("INSERT INTO customers (id, station_id, name, phone, marketplace_user_id, created_at) "
                     "VALUES (?1, ?2, 'Клиент Акта', ?3, ?4, ?5)")
          .bind(1, customer).bind(2, station).bind(3, person.phone).bind(4, *user).bind(5, now).run();
      // marketplace_car_id gets a fresh non-null value; the first test shows that clearing it, or
      // the customer link, makes sending fail with CLIENT_CAR_NOT_VERIFIED.
      lease->prepare("INSERT INTO vehicles (id, station_id, customer_id, label, plate, marketplace_car_id, created_at) "
                     "VALUES (?1, ?2, ?3, 'Kia Rio', 'А001АА77', ?4, ?5)")
          .bind(1, vehicle).bind(2, station).bind(3, customer).bind(4, core::new_uuid()).bind(5, now).run();
      // Takes the oldest POST resource of the demo station as the bay; the fixture requires the
      // station to have one.
      auto bay = lease->prepare("SELECT id FROM resources WHERE station_id = ?1 AND kind = 'POST' ORDER BY created_at LIMIT 1");
      bay.bind(1, station);
      bay.step();
      std::string resource = bay.text(0);
      bay.run();
      auto last = lease->prepare("SELECT COALESCE(MAX(ends_at), 0) FROM appointments WHERE resource_id = ?1");
      last.bind(1, resource);
      last.step();
      // Starts one hour after the later of now and the bay's last end, so the booking never
      // overlaps; with now = 1000000 ms and a last end of 5000000 ms it runs from 8600000 to
      // 12200000 ms. COALESCE turns an empty bay into 0, which gives now plus one hour.
      std::int64_t starts = std::max(now + 3600 * 1000, last.integer(0) + 3600 * 1000);
      last.run();
      lease->prepare("INSERT INTO appointments (id, station_id, resource_id, customer_id, vehicle_id, starts_at, ends_at, "
                     "status, client_name, car_label, work_label, created_at, updated_at) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'CONFIRMED', 'Клиент Акта', 'Kia Rio', 'Замена колодок', ?8, ?8)")
          .bind(1, appointment).bind(2, station).bind(3, resource).bind(4, customer).bind(5, vehicle)
          .bind(6, starts).bind(7, starts + 3600 * 1000).bind(8, now).run();
    }
    // Opened through the API rather than inserted, so the order gets whatever state the server
    // sets up on opening.
    Reply opened = client.post_json(kOrders, {{"appointmentId", appointment}}, token);
    EXPECT_EQ(opened.status, 201) << opened.body;
    order = opened.json().value("id", "");
    // Uses the static login with this fixture's client, unlike world.login for the owner; the
    // bearer it returns is the default for decide.
    client_token = World::login(client, person);
  }

  std::string order_path() const { return kOrders + "/" + order; }
  // A PATCH of the order as the owner; the tests use it both for intake fields and for status
  // changes.
  Reply save_intake(const json& body) {
    return client.send("PATCH", order_path(), body.dump(), {"Content-Type: application/json", "Authorization: Bearer " + token});
  }
  Reply add_photo(const std::string& caption, const std::string& data = kPng) {
    return client.send("POST", order_path() + "/photos", multipart_photo(data, caption),
                       {"Content-Type: multipart/form-data; boundary=XB", "Authorization: Bearer " + token});
  }
  // Makes the order sendable with mileage, fuel level, notes and one photo, the things the first
  // test shows sending requires. An ASSERT in a void helper returns only from this helper, so the
  // calling test carries on after a failure here.
  void complete() {
    ASSERT_EQ(save_intake({{"mileageKm", 48200}, {"fuelLevel", "HALF"}, {"intakeNotes", "Скол на капоте"}}).status, 200);
    ASSERT_EQ(add_photo("Капот").status, 201);
  }
  // Posts an empty body to the intake-acts route as the owner; each accepted call creates a new
  // revision.
  Reply send() const { return client.send("POST", order_path() + "/intake-acts", {}, {"Authorization: Bearer " + token}); }
  // Returns the acts array newest first, so index 0 is the latest revision.
  json acts() const { return client.get(order_path() + "/intake-acts", token).json()["acts"]; }
  // Posts a client decision on an act; an empty as means the linked client's bearer, anything else
  // is sent as given.
  Reply decide(const std::string& act, const json& body, const std::string& as = {}) const {
    return client.send("POST", "/me/intake-acts/" + act + "/decision", body.dump(),
                       {"Content-Type: application/json", "Authorization: Bearer " + (as.empty() ? client_token : as)});
  }
  // Runs raw SQL on a leased connection so tests can break and restore data that the API offers no
  // way to change.
  void sql(const std::string& text) {
    auto lease = world.db().lease();
    lease->exec(text);
  }
};

TEST(IntakeActs, SendingChecksLinksIntakeDataAndPhotosInOrder) {
  ActFixture f;
  // The vehicle id in single quotes, for splicing into the SQL statements below.
  std::string v = "'" + f.vehicle + "'";
  // Sending checks in a fixed order: intake fields, photos, the vehicle link, then the photo files
  // on disk. Each step below satisfies one check and expects the error of the next.
  EXPECT_EQ(f.send().json()["error"], "ACT_DETAILS_INCOMPLETE");
  ASSERT_EQ(f.save_intake({{"mileageKm", 1000}, {"fuelLevel", "FULL"}}).status, 200);
  // Mileage and fuel alone are not enough; notes are the next field the send check asks for.
  EXPECT_EQ(f.send().json()["error"], "ACT_DETAILS_INCOMPLETE");  // notes still missing
  ASSERT_EQ(f.save_intake({{"intakeNotes", "Царапина на двери"}}).status, 200);
  EXPECT_EQ(f.send().json()["error"], "PHOTO_REQUIRED");
  ASSERT_EQ(f.add_photo("Дверь").status, 201);

  // With a photo present, the vehicle link is broken twice: first no marketplace car, then no
  // owning customer. Both give the same error, and each is restored before the next check.
  f.sql("UPDATE vehicles SET marketplace_car_id = NULL WHERE id = " + v);
  EXPECT_EQ(f.send().json()["error"], "CLIENT_CAR_NOT_VERIFIED");
  f.sql("UPDATE vehicles SET marketplace_car_id = 'car', customer_id = NULL WHERE id = " + v);
  EXPECT_EQ(f.send().json()["error"], "CLIENT_CAR_NOT_VERIFIED");  // the vehicle is no longer this customer's
  f.sql("UPDATE vehicles SET customer_id = '" + f.customer + "' WHERE id = " + v);

  std::string file = scalar_text(f.world.db(), "SELECT file_name FROM work_order_photos WHERE order_id = ?1", f.order);
  // Moving the file aside keeps the photo row but removes its bytes, so the server must look at
  // the file itself before sending; it is moved back right after.
  std::filesystem::rename(f.world.uploads() / file, f.world.uploads() / (file + ".away"));
  EXPECT_EQ(f.send().json()["error"], "PHOTO_UNAVAILABLE");
  std::filesystem::rename(f.world.uploads() / (file + ".away"), f.world.uploads() / file);
  // None of the refused sends may leave an act behind.
  EXPECT_TRUE(f.acts().empty());

  Reply sent = f.send();
  ASSERT_EQ(sent.status, 201) << sent.body;
  // A second send while revision 1 is still PENDING is refused.
  EXPECT_EQ(f.send().json()["error"], "ACT_ALREADY_PENDING");
  json act = f.acts().at(0);
  EXPECT_EQ(act["status"], "PENDING");
  EXPECT_EQ(act["revision"], 1);
  EXPECT_EQ(act["snapshot"]["mileageKm"], 1000);
  EXPECT_EQ(act["snapshot"]["intakeNotes"], "Царапина на двери");
  // The snapshot joins the fixture's seeded label and plate with one space.
  EXPECT_EQ(act["snapshot"]["vehicleLabel"], "Kia Rio А001АА77");
  EXPECT_EQ(act["snapshot"]["workLabel"], "Замена колодок");
}

TEST(IntakeActs, DigestIsRecomputedFromTheSnapshotAndPhotosOutliveTheOrdersOwn) {
  ActFixture f;
  f.complete();
  ASSERT_EQ(f.send().status, 201);
  json act = f.acts().at(0);
  // The snapshot as the answer shows it, written again with sorted keys, gives the stored digest.
  EXPECT_EQ(core::sha256_hex(act["snapshot"].dump()), act["digest"]);
  ASSERT_EQ(act["snapshot"]["photos"].size(), 1u);
  json photo = act["snapshot"]["photos"][0];
  EXPECT_EQ(photo["sha256"], core::sha256_hex(kPng));
  EXPECT_EQ(photo["caption"], "Капот");

  // Saving new intake data or adding photos afterwards changes nothing in the sent revision.
  ASSERT_EQ(f.save_intake({{"mileageKm", 99999}}).status, 200);
  // The order's own photo row and file are deleted and a different photo is added; the act must
  // still show its frozen snapshot and serve the original bytes.
  std::string file = scalar_text(f.world.db(), "SELECT file_name FROM work_order_photos WHERE order_id = ?1", f.order);
  std::filesystem::remove(f.world.uploads() / file);
  f.sql("DELETE FROM work_order_photos WHERE order_id = '" + f.order + "'");
  ASSERT_EQ(f.add_photo("Другое", kPng + "x").status, 201);
  json again = f.acts().at(0);
  EXPECT_EQ(again["snapshot"], act["snapshot"]);
  EXPECT_EQ(again["digest"], act["digest"]);

  // Act photos are served by act id and snapshot photo id, outside the order's path, so they
  // remain after the order's own photo and file are gone.
  std::string path = "/intake-acts/" + act["id"].get<std::string>() + "/photos/" + photo["id"].get<std::string>();
  Reply picture = f.client.get(path, f.token);
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.body, kPng);
  // Without a bearer the route answers 401, and an unknown photo id under a real act answers 404.
  EXPECT_EQ(f.client.get(path).status, 401);
  EXPECT_EQ(f.client.get("/intake-acts/" + act["id"].get<std::string>() + "/photos/" + core::new_uuid(), f.token).status, 404);
}

TEST(IntakeActs, TwoSendsAtOnceMakeOneRevision) {
  // Two rounds, each with a fresh fixture and order, give the race a second chance to produce a
  // duplicate revision.
  for (int round = 0; round < 2; ++round) {
    ActFixture f;
    f.complete();
    std::atomic<int> created{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
      // Each thread takes a client from World, and the atomic counts 201 answers; any other answer
      // must be ACT_ALREADY_PENDING.
      threads.emplace_back([&] {
        Reply reply = f.world.client().send("POST", f.order_path() + "/intake-acts", {}, {"Authorization: Bearer " + f.token});
        if (reply.status == 201) ++created;
        else EXPECT_EQ(reply.json()["error"], "ACT_ALREADY_PENDING") << reply.body;
      });
    }
    for (std::thread& t : threads) t.join();
    // Exactly one of the four sends may create a revision, both in the answers and in the stored
    // list.
    EXPECT_EQ(created.load(), 1);
    EXPECT_EQ(f.acts().size(), 1u);
  }
}

TEST(IntakeActs, ClientDecisionsAndWithdrawalOnUnlink) {
  ActFixture f;
  f.complete();
  ASSERT_EQ(f.send().status, 201);
  std::string first = f.acts().at(0)["id"];

  // A body to post, whose bearer sends it, and the status and error expected.
  struct Case {
    json body;
    std::string who;  // "" the linked client, "owner", "stranger"
    long status;
    std::string error;
  };
  std::string stranger = f.world.login(f.world.demo().stranger);
  // A dispute needs a comment, an unknown decision or a 1001-character comment fails validation,
  // and the owner gets 403. An unrelated account gets 404, so it cannot even tell the act exists.
  const Case refused[] = {
      {{{"decision", "DISPUTED"}}, "", 400, "COMMENT_REQUIRED"},
      {{{"decision", "MAYBE"}}, "", 400, "VALIDATION_ERROR"},
      {{{"decision", "DISPUTED"}, {"comment", std::string(1001, 'x')}}, "", 400, "VALIDATION_ERROR"},
      {{{"decision", "APPROVED"}}, "owner", 403, "CLIENT_ONLY"},
      {{{"decision", "APPROVED"}}, "stranger", 404, "ACT_NOT_FOUND"},
  };
  for (const Case& c : refused) {
    Reply reply = f.decide(first, c.body, c.who == "owner" ? f.token : c.who == "stranger" ? stranger : "");
    EXPECT_EQ(reply.status, c.status) << c.body.dump();
    EXPECT_EQ(reply.json()["error"], c.error) << c.body.dump();
  }
  // None of the refused decisions may change the act.
  EXPECT_EQ(f.acts().at(0)["status"], "PENDING");

  Reply disputed = f.decide(first, {{"decision", "DISPUTED"}, {"comment", "Скола не было"}});
  ASSERT_EQ(disputed.status, 200) << disputed.body;
  // Once decided, an act takes no second decision.
  EXPECT_EQ(f.decide(first, {{"decision", "APPROVED"}}).json()["error"], "ACT_NOT_PENDING");
  json acts = f.acts();
  EXPECT_EQ(acts[0]["status"], "DISPUTED");
  EXPECT_EQ(acts[0]["clientComment"], "Скола не было");

  // A new revision after the dispute; the client unlinks the vehicle before deciding.
  ASSERT_EQ(f.send().status, 201);
  acts = f.acts();
  ASSERT_EQ(acts.size(), 2u);
  EXPECT_EQ(acts[0]["revision"], 2);
  // Unlinking the vehicle from the client's side withdraws only the pending revision 2. The
  // disputed revision 1 keeps its status, and nothing more can be sent until the car is verified
  // again.
  Reply unlinked = f.client.send("POST", "/me/vehicles/" + f.vehicle + "/unlink", {}, {"Authorization: Bearer " + f.client_token});
  ASSERT_EQ(unlinked.status, 200) << unlinked.body;
  acts = f.acts();
  EXPECT_EQ(acts[0]["status"], "WITHDRAWN");
  EXPECT_EQ(acts[1]["status"], "DISPUTED");
  EXPECT_EQ(f.decide(acts[0]["id"].get<std::string>(), {{"decision", "APPROVED"}}).json()["error"], "ACT_NOT_PENDING");
  EXPECT_EQ(f.send().json()["error"], "CLIENT_CAR_NOT_VERIFIED");
}

TEST(IntakeActs, ClosedOrderRefusesSendingButKeepsItsActs) {
  ActFixture f;
  f.complete();
  ASSERT_EQ(f.send().status, 201);
  ASSERT_EQ(f.decide(f.acts().at(0)["id"].get<std::string>(), {{"decision", "APPROVED"}}).status, 200);
  // Cancelling goes through the same PATCH as intake data; after it, sending is locked, but the
  // approved act keeps its status and stays listed.
  ASSERT_EQ(f.save_intake({{"status", "CANCELLED"}}).status, 200);
  EXPECT_EQ(f.send().json()["error"], "ORDER_LOCKED");
  EXPECT_EQ(f.acts().at(0)["status"], "APPROVED");
}

// The demo's client signs in with the credential the seed hands out and finds the acts sent to him in
// each status, each with photos whose bytes the station serves under the checksums the snapshot froze.
TEST(IntakeActs, DemoClientSeesItsActsWithTheirPhotos) {
  World& world = World::get();
  // The seed's credentials must name all five roles, including client, which this test logs in as.
  json keys = seed::credentials_json(world.demo());
  for (const char* key : {"owner", "employees", "admin", "stranger", "client"}) EXPECT_TRUE(keys.contains(key)) << key;
  Client client = world.client();
  std::string as_client = World::login(client, world.demo().client);
  std::string owner = world.login(world.demo().owner);
  ASSERT_FALSE(as_client.empty());

  json mine = client.get("/me/intake-acts", as_client).json()["acts"];
  std::set<std::string> statuses;
  std::string unsent_order;
  for (const json& act : mine) {
    statuses.insert(act["status"].get<std::string>());
    // Every seeded act must have a digest equal to SHA-256 of its snapshot dump, and at least one
    // photo whose served bytes start with the signature and match the frozen checksum; photos are
    // fetched with the owner's bearer.
    EXPECT_EQ(core::sha256_hex(act["snapshot"].dump()), act["digest"]);
    ASSERT_FALSE(act["snapshot"]["photos"].empty()) << act.dump();
    for (const json& photo : act["snapshot"]["photos"]) {
      Reply picture = client.get("/intake-acts/" + act["id"].get<std::string>() + "/photos/" + photo["id"].get<std::string>(), owner);
      ASSERT_EQ(picture.status, 200);
      EXPECT_EQ(picture.body.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
      EXPECT_EQ(core::sha256_hex(picture.body), photo["sha256"]);
    }
  }
  // The client's acts must cover exactly these three statuses.
  EXPECT_EQ(statuses, (std::set<std::string>{"PENDING", "APPROVED", "DISPUTED"}));

  // The client's open order without an act has its intake data and a photo saved, so it can be sent.
  std::string open_order = scalar_text(world.db(),
      "SELECT w.id FROM work_orders w JOIN appointments a ON a.id = w.appointment_id JOIN customers c ON c.id = a.customer_id "
      "JOIN users u ON u.id = c.marketplace_user_id WHERE u.phone = ?1 AND w.status = 'OPEN' "
      "AND NOT EXISTS (SELECT 1 FROM intake_acts i WHERE i.order_id = w.id)", world.demo().client.phone);
  // The query looks for an OPEN order of the demo client that has no act. The seed must provide
  // one, and its card must already carry a photo and a mileage.
  ASSERT_FALSE(open_order.empty());
  json card = client.get(kOrders + "/" + open_order, owner).json();
  EXPECT_FALSE(card["photos"].empty()) << card.dump();
  EXPECT_FALSE(card["mileageKm"].is_null());
}

TEST(StockReservations, TwoOrdersReservingTheLastUnitsAtOnceGetThemOnce) {
  // Two fixtures give two separate open orders of the same station, both handled by the demo
  // owner.
  ActFixture a;
  ActFixture b;
  // A random SKU keeps the item new on every run.
  Reply item = a.client.post_json("/partner/native-crm/stock/items",
                                  {{"sku", "R-" + core::new_uuid().substr(0, 8)}, {"title", "Колодки"}, {"category", "BRAKES"},
                                   {"unit", "шт"}, {"purchaseRub", 100}, {"saleRub", 200}, {"minStock", 0}, {"locationCode", "A-1"}},
                                  a.token);
  ASSERT_EQ(item.status, 201) << item.body;
  std::string id = item.json()["item"]["id"];
  // Receiving 3 units while two orders each reserve 2 leaves room for one reservation only: 3 − 2
  // = 1, less than the second order's 2.
  ASSERT_EQ(a.client.post_json("/partner/native-crm/stock/warehouse/receive",
                               {{"itemId", id}, {"quantity", 3}, {"note", ""}, {"token", core::new_uuid()}}, a.token).status, 200);
  std::atomic<int> reserved{0};
  std::vector<std::thread> threads;
  for (const ActFixture* f : {&a, &b}) {
    // Each reservation carries its own token, so neither is a replay of the other; the order that
    // loses must get INSUFFICIENT_STOCK.
    threads.emplace_back([&, f] {
      Reply reply = f->world.client().post_json(f->order_path() + "/stock/reservations",
                                                {{"itemId", id}, {"quantity", 2}, {"token", core::new_uuid()}}, f->token);
      if (reply.status == 201) ++reserved;
      else EXPECT_EQ(reply.json()["error"], "INSUFFICIENT_STOCK") << reply.body;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(reserved.load(), 1);
  // After the race the item shows the single winner's 2 reserved and 1 available.
  json state = a.client.get("/partner/native-crm/stock/warehouse/items/" + id, a.token).json()["item"];
  EXPECT_EQ(state["reserved"], 2);
  EXPECT_EQ(state["available"], 1);
}

}  // namespace
}  // namespace crmapi::testing
