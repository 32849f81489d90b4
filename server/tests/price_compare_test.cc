/*
 * Tests the supplier price comparison: comparing offers for an article, turning an offer into a
 * priced work-order line, and the article's price history and procurement context. Each Station
 * fixture creates a fresh owner, an approved station and a supplier connection, so figures from
 * other tests cannot leak in. A typical test compares an article, picks an offer, builds a line
 * body from it with line_body and posts it with add_line, then reads the order's lines back. Line
 * tokens make retries idempotent, and a refused request must leave both the order and its token
 * untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

#include "core/crypto.h"
#include "core/time.h"
#include "store/accounts.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// Base paths of the supplier API and the stock API.
const std::string kSupplier = "/partner/native-crm/stock/supplier-api";
const std::string kStock = "/partner/native-crm/stock";

// The generator is static and seeded once per process; the suffix is 1 000 000..9 999 999, always
// seven digits.
std::string fresh_phone() {
  static std::mt19937_64 random{std::random_device{}()};
  return "+7996" + std::to_string(1'000'000 + random() % 9'000'000);
}

// A station of its own with one simulated supplier connection and open work orders.
struct Station {
  // world must be declared before client because client is initialised from it; station_id, token
  // and connection are filled in by the constructor body.
  World& world = World::get();
  Client client = world.client();
  std::string station_id;
  std::string token;
  json connection;

  // Creates a SERVICE user and an APPROVED station, logs in as its owner, then opens the first
  // connection, which needs the token.
  Station() {
    seed::Credential owner{fresh_phone(), core::new_password(), "Владелец", ""};
    {
      auto lease = world.db().lease();
      EXPECT_TRUE(store::create_user(*lease, {owner.phone, owner.name, "SERVICE", owner.password}));
      auto station = store::create_station(*lease, owner.phone, "Сервис сравнения цен", "APPROVED");
      EXPECT_TRUE(station);
      station_id = *station;
    }
    token = world.login(owner);
    connection = connect("ROSSKO", "plain-key");
  }
  Reply send(const std::string& method, const std::string& path, const json& body) const {
    return client.send(method, path, body.dump(), {"Content-Type: application/json", "Authorization: Bearer " + token});
  }
  // Creates a supplier through the stock API, then saves a connection to it with fixed
  // credentials; login fills both key1 and login, and the saved connection object is returned.
  json connect(const std::string& provider, const std::string& login) {
    Reply supplier = client.post_json(kStock + "/suppliers", {{"name", "Поставщик " + core::new_uuid().substr(0, 8)}}, token);
    EXPECT_EQ(supplier.status, 201) << supplier.body;
    json body = {{"provider", provider}, {"contactName", "Соколов"}, {"contactPhone", "+79991000001"}, {"active", true},
                 {"deliveryId", "1"}, {"paymentId", "10"}, {"key1", login}, {"key2", "secret"}, {"login", login},
                 {"password", "p"}, {"userId", 1}};
    Reply saved = send("PUT", kSupplier + "/connections/" + supplier.json()["supplier"]["id"].get<std::string>(), body);
    EXPECT_EQ(saved.status, 200) << saved.body;
    return saved.json()["connection"];
  }
  // A work order on a fresh appointment with a customer's car.
  json open_order(const std::string& vin = "XTA219170K0123456") {
    // Seeds a post, a vehicle with the given VIN and a one-hour appointment starting now, then
    // opens the order through the API on that appointment.
    std::string resource = core::new_uuid(), vehicle = core::new_uuid(), appointment = core::new_uuid();
    std::int64_t now = core::now_ms();
    {
      auto lease = world.db().lease();
      lease->prepare("INSERT INTO resources (id, station_id, name, kind, created_at) VALUES (?1, ?2, 'Пост', 'POST', ?3)")
          .bind(1, resource).bind(2, station_id).bind(3, now).run();
      lease->prepare("INSERT INTO vehicles (id, station_id, label, vin, created_at) VALUES (?1, ?2, 'Lada Granta', ?3, ?4)")
          .bind(1, vehicle).bind(2, station_id).bind(3, vin).bind(4, now).run();
      // The client name and car label fixed here are what the procurement context test expects to
      // read back.
      lease->prepare(
               "INSERT INTO appointments (id, station_id, resource_id, vehicle_id, starts_at, ends_at, status, client_name, "
               "phone, car_label, work_label, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'CONFIRMED', "
               "'Иванов Иван', '+79990001122', 'Lada Granta', 'Тормоза', ?5, ?5)")
          .bind(1, appointment).bind(2, station_id).bind(3, resource).bind(4, vehicle).bind(5, now).bind(6, now + 3600 * 1000)
          .run();
    }
    Reply order = client.post_json("/partner/native-crm/orders", {{"appointmentId", appointment}}, token);
    EXPECT_EQ(order.status, 201) << order.body;
    return order.json();
  }
  // The query goes into the URL as given, without encoding.
  json compare(const std::string& q) {
    Reply reply = client.get(kSupplier + "/compare?q=" + q, token);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json();
  }
  // Each call draws a new token, so bodies built separately never collide; a retry must reuse the
  // same body.
  json line_body(const json& order, const json& offer, std::int64_t quantity, double markup) const {
    return {{"token", core::new_uuid()}, {"workOrderId", order["id"]}, {"connectionId", offer["connectionId"]},
            {"offerToken", offer["token"]}, {"quantity", quantity}, {"markupPercent", markup}};
  }
  Reply add_line(const json& body) const { return client.post_json(kSupplier + "/work-order-lines", body, token); }
  json lines_of(const json& order) const {
    return client.get("/partner/native-crm/orders/" + order["id"].get<std::string>(), token).json()["lines"];
  }
};

// Prefers an offer with at least two packs available, so one pack fits and available plus one pack
// overflows; otherwise falls back to the first offer, and at(0) throws if there are none.
const json& first_offer_with_stock(const json& offers) {
  for (const json& offer : offers) {
    if (offer["quantityAvailable"].get<std::int64_t>() >= 2 * offer["multiplicity"].get<std::int64_t>()) return offer;
  }
  return offers.at(0);
}

TEST(PriceCompare, OfferBecomesOnePricedLinePerToken) {
  Station s;
  json order = s.open_order();
  json offer = first_offer_with_stock(s.compare("GDB3488")["offers"]);
  std::int64_t pack = offer["multiplicity"];
  json body = s.line_body(order, offer, pack, 40);

  // Ten retries of one press at once: one line.
  std::vector<Reply> replies(10);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < replies.size(); ++i) threads.emplace_back([&, i] { replies[i] = s.add_line(body); });
  for (std::thread& t : threads) t.join();
  int fresh = 0;
  for (const Reply& reply : replies) {
    ASSERT_TRUE(reply.status == 201 || reply.status == 200) << reply.status << " " << reply.body;
    if (!reply.json()["repeated"].get<bool>()) ++fresh;
  }
  EXPECT_EQ(fresh, 1);
  json lines = s.lines_of(order);
  ASSERT_EQ(lines.size(), 1u);
  std::int64_t kopecks = offer["priceKopecks"];
  EXPECT_EQ(lines[0]["kind"], "PART");
  // With a 40 % markup, 123 456 kopecks gives 1 728.384, rounded to 1 728 roubles; the cost of the
  // same offer rounds 1 234.56 to 1 235.
  EXPECT_EQ(lines[0]["priceRub"], std::llround(kopecks * 1.4 / 100.0));  // whole roubles with the markup
  EXPECT_EQ(lines[0]["costRub"], std::llround(kopecks / 100.0));
  EXPECT_EQ(lines[0]["quantity"], pack);
  EXPECT_NE(lines[0]["title"].get<std::string>().find(offer["partnumber"].get<std::string>()), std::string::npos);

  // The same token with a different markup is refused rather than treated as a repeat.
  json changed = body;
  changed["markupPercent"] = 50;
  EXPECT_EQ(s.add_line(changed).json()["error"], "TOKEN_REUSED");
  EXPECT_EQ(s.lines_of(order).size(), 1u);
}

TEST(PriceCompare, RefusedLinesLeaveTheOrderAsItWas) {
  Station s;
  json order = s.open_order();
  json closed = s.open_order();
  ASSERT_EQ(s.send("PATCH", "/partner/native-crm/orders/" + closed["id"].get<std::string>(), {{"status", "CANCELLED"}}).status, 200);
  json offer = first_offer_with_stock(s.compare("GDB3488")["offers"]);
  std::int64_t pack = offer["multiplicity"];
  std::int64_t available = offer["quantityAvailable"];
  // A temporary second Station supplies an order that this station must not see.
  json other_station_order = Station().open_order();

  struct Case {
    const char* name;
    std::function<void(json&)> change;
    int status;
    const char* error;
  } cases[] = {
      {"closed order", [&](json& b) { b["workOrderId"] = closed["id"]; }, 409, "ORDER_LOCKED"},
      {"another station's order", [&](json& b) { b["workOrderId"] = other_station_order["id"]; }, 404, "ORDER_NOT_FOUND"},
      {"beyond the stock", [&](json& b) { b["quantity"] = available + pack; }, 409, "OFFER_INSUFFICIENT_OR_MULTIPLICITY"},
      {"unknown offer", [&](json& b) { b["offerToken"] = core::new_uuid(); }, 409, "OFFER_EXPIRED_OR_INVALID"},
      {"offer of another connection", [&](json& b) { b["connectionId"] = core::new_uuid(); }, 409, "OFFER_EXPIRED_OR_INVALID"},
      {"markup above 300", [&](json& b) { b["markupPercent"] = 301; }, 400, "VALIDATION_ERROR"},
      {"negative markup", [&](json& b) { b["markupPercent"] = -1; }, 400, "VALIDATION_ERROR"},
      {"no quantity", [&](json& b) { b["quantity"] = 0; }, 400, "VALIDATION_ERROR"},
      {"short token", [&](json& b) { b["token"] = "abc"; }, 400, "VALIDATION_ERROR"},
  };
  // Every case starts from a fresh body with its own token and changes one field.
  for (const Case& c : cases) {
    json body = s.line_body(order, offer, pack, 40);
    c.change(body);
    Reply reply = s.add_line(body);
    EXPECT_EQ(reply.status, c.status) << c.name << " " << reply.body;
    EXPECT_EQ(reply.json()["error"], c.error) << c.name;
  }
  // A quantity one above the pack is not a multiple of it; with a pack of 1 every quantity is, so
  // the check is skipped.
  if (pack > 1) {
    json body = s.line_body(order, offer, pack + 1, 40);
    EXPECT_EQ(s.add_line(body).json()["error"], "OFFER_INSUFFICIENT_OR_MULTIPLICITY");
  }
  EXPECT_TRUE(s.lines_of(order).empty());
  EXPECT_TRUE(s.lines_of(closed).empty());

  // A refusal keeps the token free: the same token succeeds once the order is right.
  json body = s.line_body(closed, offer, pack, 0);
  // With markup 0 the placed price is just the rounded offer price.
  EXPECT_EQ(s.add_line(body).status, 409);
  body["workOrderId"] = order["id"];
  Reply placed = s.add_line(body);
  EXPECT_EQ(placed.status, 201) << placed.body;
  EXPECT_EQ(s.lines_of(order)[0]["priceRub"], std::llround(offer["priceKopecks"].get<std::int64_t>() / 100.0));
}

TEST(PriceCompare, HistoryKeepsTheLowestOriginalPriceOfEachAnswer) {
  Station s;
  // Three connections answer in total: ROSSKO from the constructor and the two added here.
  s.connect("AVTOTO", "second");
  s.connect("ZAP82", "rate-limit");  // answers nothing, adds no price
  // A unique article, so every history point comes from this test.
  std::string article = "KYB+" + core::new_uuid().substr(0, 6);
  std::vector<std::int64_t> lowest;
  for (int round = 0; round < 3; ++round) {
    json answer = s.compare(article);
    std::int64_t best = -1;
    // Each round keeps the cheapest offer that is not an analog; best stays -1 if there is none,
    // which the ASSERT_GT below rejects.
    for (const json& offer : answer["offers"]) {
      if (!offer["analog"].get<bool>() && (best < 0 || offer["priceKopecks"].get<std::int64_t>() < best)) best = offer["priceKopecks"];
    }
    ASSERT_GT(best, 0);
    lowest.push_back(best);
    for (const json& entry : answer["connections"]) EXPECT_TRUE(entry.contains("provider")) << entry.dump();
  }
  // The same article however its number is spelt.
  std::string spelt = article;
  // Only the separator changes, from + to -.
  spelt.replace(spelt.find('+'), 1, "-");
  Reply reply = s.client.get("/partner/native-crm/stock/supplier-price-history?q=" + spelt, s.token);
  ASSERT_EQ(reply.status, 200) << reply.body;
  json history = reply.json();
  // One point per compare call, in order, each holding that round's lowest price.
  ASSERT_EQ(history["points"].size(), 3u);
  for (std::size_t i = 0; i < lowest.size(); ++i) EXPECT_EQ(history["points"][i]["priceKopecks"], lowest[i]);
  EXPECT_EQ(history["stats"]["minimumKopecks"], *std::min_element(lowest.begin(), lowest.end()));
  EXPECT_EQ(history["stats"]["maximumKopecks"], *std::max_element(lowest.begin(), lowest.end()));
  // The average is rounded: 100, 101 and 103 give 304 / 3 = 101.33, so 101.
  EXPECT_EQ(history["stats"]["averageKopecks"], std::llround((lowest[0] + lowest[1] + lowest[2]) / 3.0));

  // Another station sees none of it; an article never quoted has no figures.
  World& world = World::get();
  json theirs = world.client().get("/partner/native-crm/stock/supplier-price-history?q=" + article,
                                   world.login(world.demo().owner)).json();
  EXPECT_TRUE(theirs["points"].empty());
  EXPECT_TRUE(theirs["stats"]["minimumKopecks"].is_null());
  // A two-character query is refused.
  EXPECT_EQ(s.client.get("/partner/native-crm/stock/supplier-price-history?q=ab", s.token).json()["error"], "VALIDATION_ERROR");
}

// Only the open order is listed because the fixture's station is new and the other order is
// cancelled; the client and car come from the seeded appointment and the VIN from its vehicle.
TEST(PriceCompare, ContextListsOpenOrdersWithClientCarAndVin) {
  Station s;
  json open = s.open_order("XTA219170K0999999");
  json cancelled = s.open_order();
  ASSERT_EQ(s.send("PATCH", "/partner/native-crm/orders/" + cancelled["id"].get<std::string>(), {{"status", "CANCELLED"}}).status, 200);
  Reply reply = s.client.get("/partner/native-crm/stock/procurement-context", s.token);
  ASSERT_EQ(reply.status, 200) << reply.body;
  json orders = reply.json()["orders"];
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0]["id"], open["id"]);
  EXPECT_EQ(orders[0]["clientName"], "Иванов Иван");
  EXPECT_EQ(orders[0]["carLabel"], "Lada Granta");
  EXPECT_EQ(orders[0]["vin"], "XTA219170K0999999");
  EXPECT_TRUE(orders[0]["vehicleId"].is_string());
}

}  // namespace
}  // namespace crmapi::testing
