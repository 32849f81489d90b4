/*
 * End-to-end tests of the partner CRM customer and vehicle routes under kBase, run against the
 * shared World server and its seeded demo station, plus unit tests of the customer input rules and
 * the multipart parser. Helpers send requests with a bearer token, and they read ids straight from
 * the database through a lease where the API does not list them. All tests share one database and
 * leave their rows behind. Some also change seeded rows in place: a work-order discount, a vehicle
 * profile, link invites and unlink requests. The assertions therefore rely on new records, unique
 * names or lower bounds.
 */
#include <gtest/gtest.h>

#include <functional>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/customer_rules.h"
#include "http/multipart.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/message.h"
#include "store/accounts.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

constexpr const char* kBase = "/partner/native-crm";

// Used for PATCH and other methods with a JSON body, since the client's helpers shown here only
// cover GET and POST.
Reply send_json(const std::string& method, const std::string& path, const json& body, const std::string& token) {
  return World::get().client().send(method, path, body.dump(),
                                    {"Content-Type: application/json", "Authorization: Bearer " + token});
}

// No Content-Type, because there is no body.
Reply send_empty(const std::string& method, const std::string& path, const std::string& token) {
  return World::get().client().send(method, path, "", {"Authorization: Bearer " + token});
}

json list_customers(const std::string& token, const std::string& query) {
  // The query is percent-encoded so spaces, Cyrillic letters, % and + reach the server intact; a
  // non-200 reply fails with the query named.
  Reply reply = World::get().client().get(std::string(kBase) + "/customers?q=" + http::percent_encode(query), token);
  EXPECT_EQ(reply.status, 200) << query;
  return reply.json();
}

std::string vehicle_id_by_plate(const std::string& plate) {
  auto lease = World::get().db().lease();
  // Scoped to the demo station, because later tests create vehicles with the same plate in other
  // stations. The plate must match the stored spelling exactly.
  auto row = lease->prepare("SELECT id FROM vehicles WHERE plate = ?1 AND station_id = ?2");
  row.bind(1, plate).bind(2, World::get().demo().station_id);
  EXPECT_TRUE(row.step()) << plate;
  std::string id = row.text(0);
  row.run();
  return id;
}

std::string customer_of_vehicle(const std::string& vehicle_id) {
  auto lease = World::get().db().lease();
  // Not scoped by station, since vehicle ids are unique.
  auto row = lease->prepare("SELECT customer_id FROM vehicles WHERE id = ?1");
  row.bind(1, vehicle_id);
  EXPECT_TRUE(row.step());
  std::string id = row.text(0);
  row.run();
  return id;
}

TEST(CustomerRules, PhonesVinsAndPlates) {
  struct PhoneCase {
    const char* typed;
    std::optional<std::string> stored;
  } phones[] = {
      {"8 (916) 123-45-01", "+79161234501"}, {"+7 916 123 45 01", "+79161234501"}, {"9161234501", "+79161234501"},
      {"  ", ""},                              {"+375 29 123-45-67", "+375 29 123-45-67"},
      {"12-34", std::nullopt},                 {"позвонить", std::nullopt},       {"+7 916 123-45-01 доб. 2", std::nullopt},
      {"+1234567890123456", std::nullopt},
  };
  // Russian spellings become +7 and ten digits, and blank input becomes an empty string meaning no
  // phone. A number starting with + and another country code is kept as typed. Too few digits,
  // words, an extension or too many digits give nullopt.
  for (const PhoneCase& c : phones) EXPECT_EQ(api::contact_phone(c.typed), c.stored) << c.typed;
  // phone_key makes differently typed spellings of one number compare equal, which is what
  // duplicate checks need.
  EXPECT_EQ(api::phone_key("8 916 123-45-01"), api::phone_key("+79161234501"));

  struct TextCase {
    const char* typed;
    std::optional<std::string> stored;
  } vins[] = {
      {"z94cb41aakr123456", "Z94CB41AAKR123456"}, {"Z94 CB41A AKR123456", "Z94CB41AAKR123456"}, {"", ""},
      {"Z94CB41AAKR12345", std::nullopt},         {"Z94CB41AAKR1234567", std::nullopt},
      {"Z94CB41AAKO123456", std::nullopt},        {"Z94CB41AAKR12345Я", std::nullopt},
  };
  // VINs are uppercased and stripped of spaces. They must have exactly 17 characters, with no
  // letter O, which VINs exclude, and no Cyrillic. Empty input means no VIN.
  for (const TextCase& c : vins) EXPECT_EQ(api::vehicle_vin(c.typed), c.stored) << c.typed;
  TextCase plates[] = {
      {" А123ВС  777 ", "А123ВС 777"}, {"a123bc77", "a123bc77"}, {"", ""},         {"AB-1234", "AB-1234"},
      {"А1", std::nullopt},            {"АВСЕКМ", std::nullopt}, {"A12;DROP", std::nullopt},
      {"А123ВС7771234", std::nullopt},
  };
  // Plates are trimmed, and inner runs of spaces shrink to one; case and Latin letters are kept.
  // Too short, no digits, punctuation such as ; or too long are refused.
  for (const TextCase& c : plates) EXPECT_EQ(api::vehicle_plate(c.typed), c.stored) << c.typed;
  // plate_key ignores spaces and equates Latin lowercase with Cyrillic capitals.
  EXPECT_EQ(api::plate_key("a123bc 777"), api::plate_key("А123ВС777"));
}

TEST(CustomersApi, CreateNormalisesThePhoneAndRefusesDuplicatesAndBadInput) {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  const std::string path = std::string(kBase) + "/customers";

  // The name is trimmed and the phone normalised in the stored record, and a new customer starts
  // with no vehicles and no appointments.
  Reply created = world.client().post_json(path, {{"name", "  Орлов Глеб "}, {"phone", "8 (901) 234-56-70"},
                                                  {"notes", "Зимняя резина на хранении"}}, token);
  ASSERT_EQ(created.status, 201) << created.body;
  json customer = created.json();
  EXPECT_EQ(customer["name"], "Орлов Глеб");
  EXPECT_EQ(customer["phone"], "+79012345670");
  EXPECT_TRUE(customer["vehicles"].empty());
  EXPECT_TRUE(customer["appointments"].empty());

  // Both 409 rows hit an existing phone after normalisation: the first is the customer just
  // created typed another way, the second a phone already held in the demo station. The 400 rows
  // cover a one-letter name, a blank name, a missing name, an unusable phone and a number given as
  // the name.
  struct Case {
    json body;
    long status;
    const char* error;
  } cases[] = {
      {{{"name", "Орлов Г."}, {"phone", "+7 901 234 56 70"}}, 409, "CUSTOMER_PHONE_EXISTS"},
      {{{"name", "Кузнецова"}, {"phone", "9031112233"}}, 409, "CUSTOMER_PHONE_EXISTS"},
      {{{"name", "О"}}, 400, "VALIDATION_ERROR"},
      {{{"name", "   "}}, 400, "VALIDATION_ERROR"},
      {{{"phone", "+79012345699"}}, 400, "VALIDATION_ERROR"},
      {{{"name", "Орлова Дарья"}, {"phone", "позвоните"}}, 400, "INVALID_PHONE"},
      {{{"name", 42}}, 400, "VALIDATION_ERROR"},
  };
  for (const Case& c : cases) {
    Reply reply = world.client().post_json(path, c.body, token);
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_EQ(reply.json()["error"], c.error) << c.body;
  }
  // A body that is not JSON is refused before any field is checked.
  EXPECT_EQ(world.client().send("POST", path, "{", {"Content-Type: application/json", "Authorization: Bearer " + token})
                .json()["error"],
            "INVALID_JSON");

  // A customer without a phone never collides with another one.
  EXPECT_EQ(world.client().post_json(path, {{"name", "Без телефона"}}, token).status, 201);
  EXPECT_EQ(world.client().post_json(path, {{"name", "Без телефона 2"}, {"phone", ""}}, token).status, 201);

  // Editing keeps the own phone, refuses another customer's.
  std::string id = customer["id"];
  // Sending the customer's own phone back is not a duplicate of itself.
  Reply same = send_json("PATCH", path + "/" + id, {{"name", "Орлов Глеб Ильич"}, {"phone", "+79012345670"}}, token);
  EXPECT_EQ(same.status, 200) << same.body;
  EXPECT_EQ(same.json()["name"], "Орлов Глеб Ильич");
  Reply taken = send_json("PATCH", path + "/" + id, {{"phone", "+7 916 123-45-01"}}, token);
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(taken.json()["error"], "CUSTOMER_PHONE_EXISTS");
  // The refused PATCH left the stored phone unchanged.
  EXPECT_EQ(world.client().get(path + "/" + id, token).json()["phone"], "+79012345670");
  // An unknown id answers CUSTOMER_NOT_FOUND.
  EXPECT_EQ(send_json("PATCH", path + "/" + core::new_uuid(), {{"name", "Никто"}}, token).json()["error"],
            "CUSTOMER_NOT_FOUND");
}

// One search box matches name, phone in any spelling, vehicle label in any case, plate typed in
// lower-case Latin, a VIN prefix and ё written as е. Each query must find exactly one seeded
// customer.
TEST(CustomersApi, ListSearchesNamesPhonesVehiclesPlatesAndVins) {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  struct Case {
    const char* query;
    const char* name;
  } cases[] = {
      {"попов", "Попов Дмитрий Сергеевич"},      {"8 926 222-33-44", "Попов Дмитрий Сергеевич"},
      {"largus", "Попов Дмитрий Сергеевич"},     {"h321tx", "Попов Дмитрий Сергеевич"},
      {"XW7BF4FK10S", "Попов Дмитрий Сергеевич"}, {"федоров", "Фёдоров Артём Валерьевич"},
  };
  for (const Case& c : cases) {
    json list = list_customers(token, c.query);
    ASSERT_EQ(list.size(), 1u) << c.query << list;
    EXPECT_EQ(list[0]["name"], c.name) << c.query;
  }
  json popov = list_customers(token, "попов")[0];
  // The customer's vehicles come in the listing with label and plate, plus an appointment count
  // under _count.
  ASSERT_EQ(popov["vehicles"].size(), 2u);
  EXPECT_EQ(popov["vehicles"][0]["label"], "Toyota Camry");
  EXPECT_EQ(popov["vehicles"][0]["plate"], "Е789КМ177");
  EXPECT_GT(popov["_count"]["appointments"].get<int>(), 0);
  EXPECT_TRUE(list_customers(token, "нет такого клиента").empty());
  // A bare % is escaped and matched literally, so it finds nothing.
  EXPECT_TRUE(list_customers(token, "%").empty());
  // An empty query lists everyone, and since other tests add customers only a lower bound holds.
  EXPECT_GE(list_customers(token, "").size(), 14u);
}

TEST(CustomersApi, VehiclesAreCheckedForVinAndPlate) {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  Reply created = world.client().post_json(std::string(kBase) + "/customers", {{"name", "Зуев Роман"}}, token);
  ASSERT_EQ(created.status, 201);
  std::string customer = created.json()["id"];
  const std::string path = std::string(kBase) + "/customers/" + customer + "/vehicles";

  // The 409 rows collide with demo vehicles after normalisation: the plate through plate_key, the
  // VIN uppercased. Then come a 16-character VIN, a two-character plate and a one-letter label.
  // Only the last row is valid, and its empty notes are accepted.
  struct Case {
    json body;
    long status;
    const char* error;
  } cases[] = {
      {{{"label", "Kia Ceed"}, {"plate", "a123bc 777"}}, 409, "VEHICLE_PLATE_EXISTS"},
      {{{"label", "Kia Ceed"}, {"vin", "z94cb41aakr123456"}}, 409, "VEHICLE_VIN_EXISTS"},
      {{{"label", "Kia Ceed"}, {"vin", "Z94CB41AAKR12345"}}, 400, "INVALID_VIN"},
      {{{"label", "Kia Ceed"}, {"plate", "А1"}}, 400, "INVALID_PLATE"},
      {{{"label", "K"}}, 400, "VALIDATION_ERROR"},
      {{{"label", "Kia Ceed"}, {"plate", "Т909ТТ799"}, {"vin", "u5yh2513aml012345"}, {"notes", ""}}, 201, nullptr},
  };
  for (const Case& c : cases) {
    Reply reply = world.client().post_json(path, c.body, token);
    EXPECT_EQ(reply.status, c.status) << c.body << reply.body;
    if (c.error) {
      EXPECT_EQ(reply.json()["error"], c.error) << c.body;
    }
  }
  // Only the valid vehicle was attached, with its VIN stored uppercased.
  json card = world.client().get(std::string(kBase) + "/customers/" + customer, token).json();
  ASSERT_EQ(card["vehicles"].size(), 1u);
  EXPECT_EQ(card["vehicles"][0]["vin"], "U5YH2513AML012345");
  EXPECT_EQ(world.client().post_json(std::string(kBase) + "/customers/" + core::new_uuid() + "/vehicles",
                                     {{"label", "Kia Ceed"}}, token).json()["error"],
            "CUSTOMER_NOT_FOUND");

  std::string vehicle = card["vehicles"][0]["id"];
  const std::string vehicle_path = std::string(kBase) + "/vehicles/" + vehicle;
  // A plate held by another vehicle of the station is refused on edit as on create.
  EXPECT_EQ(send_json("PATCH", vehicle_path, {{"plate", "В456ОР799"}}, token).json()["error"], "VEHICLE_PLATE_EXISTS");
  // An empty plate clears it to null, and resubmitting the vehicle's own VIN is not a duplicate.
  Reply edited = send_json("PATCH", vehicle_path,
                           {{"label", "Kia Ceed SW"}, {"plate", ""}, {"vin", "U5YH2513AML012345"}, {"notes", "Фаркоп"}},
                           token);
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(edited.json()["label"], "Kia Ceed SW");
  EXPECT_TRUE(edited.json()["plate"].is_null());
  EXPECT_EQ(edited.json()["notes"], "Фаркоп");
}

TEST(CustomersApi, CardHoldsTheHistoryNewestFirstWithWorkOrders) {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  // The customer is found through a seeded vehicle, since the card is addressed by customer id.
  std::string customer = customer_of_vehicle(vehicle_id_by_plate("Е789КМ177"));
  Reply reply = world.client().get(std::string(kBase) + "/customers/" + customer, token);
  ASSERT_EQ(reply.status, 200);
  json card = reply.json();
  EXPECT_EQ(card["name"], "Попов Дмитрий Сергеевич");
  ASSERT_GE(card["appointments"].size(), 2u);
  int with_order = 0;
  // Appointments must come newest first: each startsAt, parsed to an instant, is no later than the
  // one before.
  for (std::size_t i = 0; i < card["appointments"].size(); ++i) {
    const json& a = card["appointments"][i];
    if (i > 0) {
      EXPECT_GE(core::parse_iso8601(card["appointments"][i - 1]["startsAt"].get<std::string>()),
                core::parse_iso8601(a["startsAt"].get<std::string>()));
    }
    // Appointments without a work order are skipped; every order present must carry at least one
    // line with a quantity and an integer discount.
    if (a["workOrder"].is_null()) continue;
    ++with_order;
    EXPECT_FALSE(a["workOrder"]["lines"].empty());
    EXPECT_TRUE(a["workOrder"]["lines"][0].contains("quantity"));
    EXPECT_TRUE(a["workOrder"]["discountRub"].is_number_integer());
  }
  EXPECT_GT(with_order, 0);
  EXPECT_EQ(world.client().get(std::string(kBase) + "/customers/" + core::new_uuid(), token).json()["error"],
            "CUSTOMER_NOT_FOUND");
}

TEST(VehiclesApi, ProfileAssemblesOrdersTotalsAndSpecifications) {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  std::string vehicle = vehicle_id_by_plate("А123ВС777");
  const std::string path = std::string(kBase) + "/vehicles/" + vehicle + "/profile";
  // A discount larger than the lines counts as zero.
  {
    auto lease = world.db().lease();
    lease->prepare(
             "UPDATE work_orders SET discount_rub = 1000000 WHERE id = (SELECT w.id FROM work_orders w "
             "JOIN appointments a ON a.id = w.appointment_id WHERE a.vehicle_id = ?1 AND w.status = 'CANCELLED')")
        .bind(1, vehicle).run();
  }
  Reply reply = world.client().get(path, token);
  ASSERT_EQ(reply.status, 200) << reply.body;
  json profile = reply.json();
  EXPECT_EQ(profile["vehicle"]["label"], "Kia Rio");
  EXPECT_EQ(profile["vehicle"]["customer"]["name"], "Смирнов Алексей Викторович");
  EXPECT_EQ(profile["vehicle"]["generation"], "IV (FB)");
  ASSERT_FALSE(profile["orders"].empty());
  std::int64_t closed = 0;
  std::string expected_status = "NONE";
  for (const json& order : profile["orders"]) {
    std::int64_t lines = 0;
    // The expected total is recomputed per order: each line's quantity times price rounded to
    // whole roubles, summed, minus the discount, never below zero. For example, lines of 2 × 150.5
    // and 1 × 99 give 301 + 99 = 400, and a discount of 500 gives 0.
    for (const json& line : order["lines"]) lines += std::llround(line["quantity"].get<double>() * line["priceRub"].get<double>());
    std::int64_t total = std::max<std::int64_t>(0, lines - order["discountRub"].get<std::int64_t>());
    EXPECT_EQ(order["totals"]["totalRub"], total) << order;
    if (order["status"] == "CANCELLED") {
      EXPECT_EQ(total, 0);
    }
    if (order["status"] == "CLOSED") closed += total;
    std::string s = order["status"];
    // The expected vehicle status is the first OPEN, IN_PROGRESS or READY order in the listed
    // order, or NONE if there is none.
    if (expected_status == "NONE" && (s == "OPEN" || s == "IN_PROGRESS" || s == "READY")) expected_status = s;
  }
  EXPECT_EQ(profile["totalClosedRub"], closed);
  EXPECT_EQ(profile["status"], expected_status);

  // null and "" both clear a field to null, and warrantyUntil comes back as ISO text whose first
  // ten characters are the date sent.
  Reply saved = send_json("PATCH", path,
                          {{"year", 2019}, {"generation", "IV рестайлинг"}, {"engine", nullptr}, {"fuel", "Бензин"},
                           {"transmission", ""}, {"color", "Белый"}, {"mileageKm", 90500}, {"warrantyUntil", "2027-03-31"}},
                          token);
  ASSERT_EQ(saved.status, 200) << saved.body;
  json v = saved.json()["vehicle"];
  EXPECT_EQ(v["year"], 2019);
  EXPECT_EQ(v["generation"], "IV рестайлинг");
  EXPECT_TRUE(v["engine"].is_null());
  EXPECT_TRUE(v["transmission"].is_null());
  EXPECT_EQ(v["mileageKm"], 90500);
  EXPECT_EQ(v["warrantyUntil"].get<std::string>().substr(0, 10), "2027-03-31");

  // Refused: a year too low, a negative mileage, a date not in ISO form and a year sent as a
  // string.
  struct Case {
    json body;
    const char* error;
  } bad[] = {
      {{{"year", 1800}}, "VALIDATION_ERROR"},
      {{{"mileageKm", -5}}, "VALIDATION_ERROR"},
      {{{"warrantyUntil", "31.03.2027"}}, "VALIDATION_ERROR"},
      {{{"year", "2019"}}, "VALIDATION_ERROR"},
  };
  for (const Case& c : bad) {
    Reply refused = send_json("PATCH", path, c.body, token);
    EXPECT_EQ(refused.status, 400) << c.body;
    EXPECT_EQ(refused.json()["error"], c.error) << c.body;
  }
  // The refused PATCHes left the saved mileage unchanged.
  EXPECT_EQ(world.client().get(path, token).json()["vehicle"]["mileageKm"], 90500);
  // An empty object clears fields that are absent, so a profile PATCH replaces the whole profile
  // instead of merging into it.
  Reply cleared = send_json("PATCH", path, json::object(), token);
  EXPECT_TRUE(cleared.json()["vehicle"]["warrantyUntil"].is_null());
  EXPECT_TRUE(cleared.json()["vehicle"]["year"].is_null());

  // A vehicle linked to a marketplace car carries the catalogue record.
  json linked = world.client().get(std::string(kBase) + "/vehicles/" + vehicle_id_by_plate("Х666АВ799") + "/profile",
                                   token).json();
  EXPECT_EQ(linked["vehicle"]["marketplaceCar"]["year"], 2023);
  EXPECT_EQ(linked["vehicle"]["customer"]["marketplaceUserId"].is_string(), true);
}

TEST(VehiclesApi, ProfileCarriesThePhotosOfItsOwnOrders) {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  std::string vehicle = vehicle_id_by_plate("А123ВС777");
  std::string other = vehicle_id_by_plate("Х666АВ799");
  // The first work order, by number, among the vehicle's appointments, or an empty string when it
  // has none.
  auto order_of = [&](const std::string& vehicle_id) {
    auto lease = world.db().lease();
    auto row = lease->prepare(
        "SELECT w.id FROM work_orders w JOIN appointments a ON a.id = w.appointment_id WHERE a.vehicle_id = ?1 "
        "ORDER BY w.number LIMIT 1");
    row.bind(1, vehicle_id);
    std::string id = row.step() ? row.text(0) : std::string();
    row.run();
    return id;
  };
  std::string order = order_of(vehicle);
  ASSERT_FALSE(order.empty());
  struct Photo {
    std::string order;
    const char* caption;
    std::int64_t created;
  } photos[] = {{order, "Скол на бампере", 2000}, {order, "", 1000}, {order_of(other), "Чужая машина", 1500}};
  std::vector<std::string> ids;
  {
    auto lease = world.db().lease();
    for (const Photo& p : photos) {
      // Skips the foreign photo when the other vehicle has no order.
      if (p.order.empty()) continue;
      ids.push_back(core::new_uuid());
      lease->prepare(
             "INSERT INTO work_order_photos (id, station_id, order_id, file_name, media_type, size_bytes, caption, "
             "created_at) VALUES (?1, ?2, ?3, 'x.jpg', 'image/jpeg', 10, ?4, ?5)")
          .bind(1, ids.back()).bind(2, world.demo().station_id).bind(3, p.order).bind(4, p.caption)
          .bind(5, p.created).run();
    }
  }
  json profile = world.client().get(std::string(kBase) + "/vehicles/" + vehicle + "/profile", token).json();
  // Only the two photos on this vehicle's order are counted.
  EXPECT_EQ(profile["photoCount"], 2);
  json listed = json::array();
  for (const json& o : profile["orders"]) {
    for (const json& photo : o["photos"]) listed.push_back({o["id"], photo["caption"], photo["createdAt"]});
  }
  // Within an order, photos are listed oldest first by createdAt, so the one created at 1000
  // precedes the one at 2000 despite being inserted second.
  EXPECT_EQ(listed, (json::array({{order, "", core::iso_moscow(1000)}, {order, "Скол на бампере", core::iso_moscow(2000)}})));
  {
    // The photos are deleted again so other tests that read this vehicle's profile see their usual
    // data.
    auto lease = world.db().lease();
    for (const std::string& id : ids) lease->prepare("DELETE FROM work_order_photos WHERE id = ?1").bind(1, id).run();
  }
}

TEST(CustomersApi, ListWithoutSearchHoldsEveryCustomerWithVehiclesAndCounts) {
  World& world = World::get();
  // A new station is used so the demo data cannot affect the counts.
  seed::Credential owner{"+79996300001", core::new_password(), "Владелец", ""};
  std::string station;
  {
    auto lease = world.db().lease();
    ASSERT_TRUE(store::create_user(*lease, {owner.phone, owner.name, "SERVICE", owner.password}));
    auto created = store::create_station(*lease, owner.phone, "Большой сервис", "APPROVED");
    ASSERT_TRUE(created);
    station = *created;
    // One immediate transaction holds the whole seed, so the hundreds of inserts commit together.
    store::Transaction tx(*lease, store::TxMode::Immediate);
    std::string bay = core::new_uuid();
    lease->prepare("INSERT INTO resources (id, station_id, name, kind, created_at) VALUES (?1, ?2, 'Пост', 'POST', 0)")
        .bind(1, bay).bind(2, station).run();
    // Customer i gets i % 3 vehicles and one appointment when i % 10 == 0; phone suffixes 1000 to
    // 1449 keep every phone distinct.
    for (int i = 0; i < 450; ++i) {
      std::string id = core::new_uuid();
      lease->prepare("INSERT INTO customers (id, station_id, name, phone, created_at) VALUES (?1, ?2, ?3, ?4, 0)")
          .bind(1, id).bind(2, station).bind(3, "Клиент " + std::to_string(1000 + i))
          .bind(4, "+7999300" + std::to_string(1000 + i)).run();
      for (int v = 0; v < i % 3; ++v) {
        // created_at equals v, so vehicle "Авто 0" is the oldest of its customer.
        lease->prepare("INSERT INTO vehicles (id, station_id, customer_id, label, created_at) VALUES (?1, ?2, ?3, ?4, ?5)")
            .bind(1, core::new_uuid()).bind(2, station).bind(3, id).bind(4, "Авто " + std::to_string(v)).bind(5, v)
            .run();
      }
      if (i % 10 == 0) {
        lease->prepare(
               "INSERT INTO appointments (id, station_id, resource_id, customer_id, starts_at, ends_at, status, "
               "created_at, updated_at) VALUES (?1, ?2, ?6, ?3, ?4, ?5, 'DONE', 0, 0)")
            .bind(1, core::new_uuid()).bind(2, station).bind(3, id).bind(6, bay).bind(4, std::int64_t{i} * 3600000)
            .bind(5, std::int64_t{i} * 3600000 + 60000).run();
      }
    }
    tx.commit();
  }
  std::string token = world.login(owner);
  json all = list_customers(token, "");
  // All 450 come back, so the unfiltered list has no hidden page limit below that.
  ASSERT_EQ(all.size(), 450u) << "no silent cap";
  std::size_t vehicles = 0;
  std::int64_t appointments = 0;
  for (const json& c : all) {
    // Recovers i from the number in the name, e.g. "Клиент 1042" gives 42.
    int i = std::stoi(c["name"].get<std::string>().substr(std::string("Клиент ").size())) - 1000;
    EXPECT_EQ(c["vehicles"].size(), static_cast<std::size_t>(i % 3)) << c["name"];
    if (c["vehicles"].size() == 2) {
      EXPECT_EQ(c["vehicles"][0]["label"], "Авто 0");
    }
    EXPECT_EQ(c["_count"]["appointments"], i % 10 == 0 ? 1 : 0) << c["name"];
    vehicles += c["vehicles"].size();
    appointments += c["_count"]["appointments"].get<std::int64_t>();
  }
  // 150 customers each have 0, 1 and 2 vehicles, 450 in all, and the multiples of 10 in 0..449
  // give 45 appointments.
  EXPECT_EQ(vehicles, 150u * 0 + 150u * 1 + 150u * 2);
  EXPECT_EQ(appointments, 45);
  // The first-inserted, lowest-numbered customer comes first in the list.
  EXPECT_EQ(all.front()["name"], "Клиент 1000");
  EXPECT_EQ(list_customers(token, "Клиент 1449").size(), 1u);
  // The same search from the demo station finds nothing, since listing is scoped to the caller's
  // station.
  EXPECT_TRUE(list_customers(world.login(world.demo().owner), "Клиент 1449").empty()) << "other station";
}

TEST(CustomersApi, InvitationCodesAndUnlinkRequests) {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  std::string free_vehicle = vehicle_id_by_plate("С333ТУ777");
  std::string linked_vehicle = vehicle_id_by_plate("Х666АВ799");
  auto vehicle_path = [](const std::string& vehicle) {
    return std::string(kBase) + "/customers/" + customer_of_vehicle(vehicle) + "/vehicles/" + vehicle;
  };

  // A new invite code has 8 characters and an expiry in the future.
  Reply first = send_empty("POST", vehicle_path(free_vehicle) + "/link-invite", token);
  ASSERT_EQ(first.status, 201) << first.body;
  std::string code = first.json()["code"];
  EXPECT_EQ(code.size(), 8u);
  EXPECT_TRUE(core::parse_iso8601(first.json()["expiresAt"].get<std::string>()) > core::now_ms());
  Reply second = send_empty("POST", vehicle_path(free_vehicle) + "/link-invite", token);
  ASSERT_EQ(second.status, 201);
  EXPECT_NE(second.json()["code"], code);
  {
    auto lease = world.db().lease();
    // Counts unrevoked invites for the vehicle, and how many store the SHA-256 hex of the second
    // code. Both must be 1: the first code was revoked and only a hash is stored.
    auto row = lease->prepare(
        "SELECT COUNT(*), SUM(code_hash = ?2) FROM vehicle_link_invites WHERE vehicle_id = ?1 AND revoked_at IS NULL");
    row.bind(1, free_vehicle).bind(2, core::sha256_hex(second.json()["code"].get<std::string>()));
    row.step();
    EXPECT_EQ(row.integer(0), 1) << "creating a code cancels the previous one";
    EXPECT_EQ(row.integer(1), 1) << "only the hash of the code is kept";
    row.run();
  }
  // DELETE revokes the active invite and reports how many it revoked.
  Reply revoked = send_empty("DELETE", vehicle_path(free_vehicle) + "/link-invite", token);
  EXPECT_EQ(revoked.status, 200);
  EXPECT_EQ(revoked.json()["revoked"], 1);

  // Rows run in order and depend on it: the 201 request must come before the row expecting
  // UNLINK_ALREADY_REQUESTED. The last row reaches a real vehicle through the wrong customer's
  // path.
  struct Case {
    std::string method;
    std::string path;
    long status;
    const char* error;
  } cases[] = {
      {"POST", vehicle_path(linked_vehicle) + "/link-invite", 409, "VEHICLE_ALREADY_LINKED"},
      {"POST", vehicle_path(free_vehicle) + "/unlink-request", 409, "VEHICLE_NOT_LINKED"},
      {"DELETE", vehicle_path(free_vehicle) + "/unlink-request", 404, "UNLINK_REQUEST_NOT_FOUND"},
      {"POST", vehicle_path(linked_vehicle) + "/unlink-request", 201, nullptr},
      {"POST", vehicle_path(linked_vehicle) + "/unlink-request", 409, "UNLINK_ALREADY_REQUESTED"},
      // A vehicle addressed under another customer is not found.
      {"POST",
       std::string(kBase) + "/customers/" + customer_of_vehicle(free_vehicle) + "/vehicles/" + linked_vehicle +
           "/unlink-request",
       404, "VEHICLE_NOT_FOUND"},
  };
  for (const Case& c : cases) {
    Reply reply = send_empty(c.method, c.path, token);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path << reply.body;
    if (c.error) {
      EXPECT_EQ(reply.json()["error"], c.error) << c.path;
    }
  }
  const std::string audit_path =
      std::string(kBase) + "/customers/" + customer_of_vehicle(linked_vehicle) + "/link-audit";
  // The audit holds one open request. Events run newest first: the unlink request at the front,
  // the original link claim at the end.
  json audit = world.client().get(audit_path, token).json();
  ASSERT_EQ(audit["requests"].size(), 1u);
  EXPECT_EQ(audit["requests"][0]["vehicleId"], linked_vehicle);
  EXPECT_EQ(audit["events"][0]["action"], "UNLINK_REQUESTED");
  EXPECT_EQ(audit["events"][0]["actorRole"], "SERVICE");
  EXPECT_EQ(audit["events"].back()["action"], "LINK_CLAIMED");

  // Cancelling removes the open request and adds a newest event recording the cancellation.
  EXPECT_EQ(send_empty("DELETE", vehicle_path(linked_vehicle) + "/unlink-request", token).status, 200);
  audit = world.client().get(audit_path, token).json();
  EXPECT_TRUE(audit["requests"].empty());
  EXPECT_EQ(audit["events"][0]["action"], "UNLINK_REQUEST_CANCELLED");
}

TEST(CustomersApi, OldAppointmentsAreAttachedToACustomer) {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  json unlinked = world.client().get(std::string(kBase) + "/unlinked-appointments", token).json();
  ASSERT_FALSE(unlinked.empty());
  // Every appointment in this list has no customer.
  for (const json& a : unlinked) EXPECT_TRUE(a["customerId"].is_null());
  std::string appointment = unlinked[0]["id"];

  Reply created = world.client().post_json(std::string(kBase) + "/customers",
                                           {{"name", "Григорьев Илья"}, {"phone", "+79165550199"}}, token);
  std::string customer = created.json()["id"];
  Reply car = world.client().post_json(std::string(kBase) + "/customers/" + customer + "/vehicles",
                                       {{"label", "Ford Focus"}, {"plate", "О505ОО777"}}, token);
  ASSERT_EQ(car.status, 201) << car.body;
  std::string vehicle = car.json()["id"];
  const std::string path = std::string(kBase) + "/appointments/" + appointment + "/contact";

  // The failing rows run first, so the appointment is still unattached when the valid row attaches
  // it. Row one names another customer's vehicle, row two an unknown customer. Row three gives a
  // vehicle without a customer.
  struct Case {
    json body;
    long status;
    const char* error;
  } cases[] = {
      {{{"customerId", customer}, {"vehicleId", vehicle_id_by_plate("А123ВС777")}}, 404, "VEHICLE_NOT_FOUND"},
      {{{"customerId", core::new_uuid()}}, 404, "CUSTOMER_NOT_FOUND"},
      {{{"vehicleId", vehicle}}, 400, "VALIDATION_ERROR"},
      {{{"customerId", customer}, {"vehicleId", vehicle}}, 200, nullptr},
  };
  for (const Case& c : cases) {
    Reply reply = send_json("PATCH", path, c.body, token);
    EXPECT_EQ(reply.status, c.status) << c.body << reply.body;
    if (c.error) {
      EXPECT_EQ(reply.json()["error"], c.error);
    }
  }
  // An unknown appointment id answers APPOINTMENT_NOT_FOUND.
  EXPECT_EQ(send_json("PATCH", std::string(kBase) + "/appointments/" + core::new_uuid() + "/contact",
                      {{"customerId", customer}}, token).json()["error"],
            "APPOINTMENT_NOT_FOUND");
  // The new customer's card holds exactly the attached appointment with its vehicle, and the
  // appointment has left the unattached list.
  json card = world.client().get(std::string(kBase) + "/customers/" + customer, token).json();
  ASSERT_EQ(card["appointments"].size(), 1u);
  EXPECT_EQ(card["appointments"][0]["vehicleId"], vehicle);
  for (const json& a : world.client().get(std::string(kBase) + "/unlinked-appointments", token).json()) {
    EXPECT_NE(a["id"], appointment);
  }
}

TEST(CustomersApi, EveryRouteStaysInsideTheCallersStation) {
  World& world = World::get();
  // A second station, owned by a new account, is made to call the demo station's routes.
  seed::Credential owner{"+79996000081", core::new_password(), "Глеб Носов", ""};
  std::string other_station;
  {
    auto lease = world.db().lease();
    ASSERT_TRUE(store::create_user(*lease, {owner.phone, owner.name, "SERVICE", owner.password}));
    auto station = store::create_station(*lease, owner.phone, "Автосервис «Гараж 81»", "APPROVED");
    ASSERT_TRUE(station);
    other_station = *station;
  }
  std::string other = world.login(owner);
  std::string demo = world.login(world.demo().owner);
  std::string vehicle = vehicle_id_by_plate("К654МН197");
  std::string customer = customer_of_vehicle(vehicle);
  std::string linked = vehicle_id_by_plate("А777ВЕ197");
  std::string linked_owner = customer_of_vehicle(linked);
  json unlinked = world.client().get(std::string(kBase) + "/unlinked-appointments", demo).json();
  ASSERT_FALSE(unlinked.empty());
  const std::string c = std::string(kBase) + "/customers/" + customer;
  const std::string v = std::string(kBase) + "/vehicles/" + vehicle;

  struct Case {
    std::string method;
    std::string path;
    json body;
    // Every route reached with demo ids from the other station answers 404 with the same error as
    // for an unknown id, including invite, unlink, profile and appointment routes.
    const char* error;
  } cases[] = {
      {"GET", c, nullptr, "CUSTOMER_NOT_FOUND"},
      {"PATCH", c, {{"name", "Чужой"}}, "CUSTOMER_NOT_FOUND"},
      {"POST", c + "/vehicles", {{"label", "Lada Granta"}}, "CUSTOMER_NOT_FOUND"},
      {"GET", c + "/link-audit", nullptr, "CUSTOMER_NOT_FOUND"},
      {"POST", c + "/vehicles/" + vehicle + "/link-invite", nullptr, "VEHICLE_NOT_FOUND"},
      {"DELETE", c + "/vehicles/" + vehicle + "/link-invite", nullptr, "VEHICLE_NOT_FOUND"},
      {"POST", std::string(kBase) + "/customers/" + linked_owner + "/vehicles/" + linked + "/unlink-request", nullptr,
       "VEHICLE_NOT_FOUND"},
      {"PATCH", v, {{"label", "Чужой"}}, "VEHICLE_NOT_FOUND"},
      {"GET", v + "/profile", nullptr, "VEHICLE_NOT_FOUND"},
      {"PATCH", v + "/profile", {{"year", 2000}}, "VEHICLE_NOT_FOUND"},
      {"PATCH", std::string(kBase) + "/appointments/" + unlinked[0]["id"].get<std::string>() + "/contact",
       {{"customerId", customer}}, "APPOINTMENT_NOT_FOUND"},
  };
  for (const Case& k : cases) {
    // Rows with a null body are sent without a body or Content-Type.
    Reply reply = k.body.is_null() ? send_empty(k.method, k.path, other) : send_json(k.method, k.path, k.body, other);
    EXPECT_EQ(reply.status, 404) << k.method << " " << k.path;
    EXPECT_EQ(reply.json()["error"], k.error) << k.method << " " << k.path;
  }
  // The other station sees no customers, not even with an empty query, and no unattached
  // appointments.
  EXPECT_TRUE(list_customers(other, "").empty());
  EXPECT_TRUE(list_customers(other, "Васильева").empty());
  EXPECT_TRUE(world.client().get(std::string(kBase) + "/unlinked-appointments", other).json().empty());
  // The demo owner still gets 200 on the same path, so the 404s above come from the station check
  // and not from a broken route.
  EXPECT_EQ(world.client().get(v + "/profile", demo).status, 200);

  // Duplicates are per station: the other station may have a customer with the same phone and plate.
  Reply same_phone = world.client().post_json(std::string(kBase) + "/customers",
                                              {{"name", "Васильева Е."}, {"phone", "+79853334455"}}, other);
  ASSERT_EQ(same_phone.status, 201) << same_phone.body;
  Reply same_plate = world.client().post_json(
      std::string(kBase) + "/customers/" + same_phone.json()["id"].get<std::string>() + "/vehicles",
      {{"label", "Volkswagen Polo"}, {"plate", "К654МН197"}}, other);
  EXPECT_EQ(same_plate.status, 201) << same_plate.body;
  // Without a session nothing is answered.
  EXPECT_EQ(world.client().get(std::string(kBase) + "/customers").status, 401);
  EXPECT_EQ(world.client().get(v + "/profile").status, 401);
}

const std::string kBoundary = "----kcrmBoundary7MA4YWxk";
// The eight-byte PNG signature followed by 64 filler bytes: enough for image_kind to read it as
// png.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(64, '\x01');

// A complete multipart body with one file part, closed by the final boundary.
std::string form_file(const std::string& field, const std::string& file_name, const std::string& type,
                      const std::string& data) {
  return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\"" + file_name +
         "\"\r\nContent-Type: " + type + "\r\n\r\n" + data + "\r\n--" + kBoundary + "--\r\n";
}

// The default Content-Type carries kBoundary; a test passes another type to send a body that is
// not multipart.
Reply upload(const std::string& customer, const std::string& body, const std::string& token,
             const std::string& type = "multipart/form-data; boundary=" + kBoundary) {
  return World::get().client().send("POST", std::string(kBase) + "/customers/" + customer + "/avatar", body,
                                    {"Content-Type: " + type, "Authorization: Bearer " + token});
}

TEST(Multipart, SplitsPartsAndRefusesMalformedBodies) {
  http::Request request;
  // The boundary is quoted in the header, so the parser must strip the quotes.
  request.headers = {{"content-type", "multipart/form-data; boundary=\"" + kBoundary + "\""}};
  // Two parts: a text field without a filename, then a file whose name contains a space.
  request.body = "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"caption\"\r\n\r\nПередний бампер\r\n" +
                 form_file("photo", "a b.png", "image/png", kPng);
  auto parts = http::parse_multipart(request);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[0].name, "caption");
  EXPECT_FALSE((*parts)[0].file_name);
  EXPECT_EQ((*parts)[0].data, "Передний бампер");
  EXPECT_EQ((*parts)[1].file_name, "a b.png");
  EXPECT_EQ((*parts)[1].data, kPng);
  EXPECT_EQ(http::image_kind((*parts)[1].data), "png");

  std::string whole = request.body;
  // Each broken body is refused with 400: one cut short before its closing boundary, one with no
  // boundary at all, and one whose part lacks Content-Disposition.
  for (std::string broken : {whole.substr(0, whole.size() - 30), std::string("no parts"),
                             "--" + kBoundary + "\r\nX-Other: 1\r\n\r\ndata\r\n--" + kBoundary + "--"}) {
    request.body = broken;
    auto refused = http::parse_multipart(request);
    ASSERT_FALSE(refused) << broken;
    EXPECT_EQ(refused.error().status, 400);
  }
  request.body = whole;
  // A body with a JSON content type is not parsed as multipart.
  request.headers = {{"content-type", "application/json"}};
  EXPECT_FALSE(http::parse_multipart(request));

  // image_kind decides from leading bytes: a JPEG start, a RIFF container naming WEBP, and SVG
  // text is not recognised.
  EXPECT_EQ(http::image_kind("\xFF\xD8\xFF\xE0rest"), "jpg");
  EXPECT_EQ(http::image_kind(std::string_view("RIFF\x10\0\0\0WEBPVP8 ", 16)), "webp");
  EXPECT_FALSE(http::image_kind("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
}

TEST(CustomersApi, AvatarUploadsAreCheckedStoredAndReplaced) {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  Reply created = world.client().post_json(std::string(kBase) + "/customers", {{"name", "Фото Клиент"}}, token);
  std::string customer = created.json()["id"];

  // The stored file lies under uploads/avatars and is served at its public path without a token.
  Reply first = upload(customer, form_file("avatar", "me.png", "image/png", kPng), token);
  ASSERT_EQ(first.status, 200) << first.body;
  std::string path = first.json()["avatarPath"];
  ASSERT_EQ(path.rfind("/uploads/avatars/", 0), 0u) << path;
  // Maps the public /uploads/ path onto the World's uploads folder on disk.
  std::filesystem::path stored = world.uploads() / path.substr(std::string("/uploads/").size());
  EXPECT_TRUE(std::filesystem::exists(stored));
  Reply served = world.client().get(path);
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, kPng);
  EXPECT_EQ(world.client().get(std::string(kBase) + "/customers/" + customer, token).json()["avatarPath"], path);

  // A JPEG declared as anything replaces the PNG, which is removed.
  Reply second = upload(customer, form_file("avatar", "me.txt", "text/plain", "\xFF\xD8\xFF\xE0jpeg"), token);
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_NE(second.json()["avatarPath"], path);
  EXPECT_FALSE(std::filesystem::exists(stored));

  // Refused: SVG text sent as PNG (415), a file over the size limit (413), a file under the wrong
  // field name (400) and a body that is not multipart (400).
  struct Case {
    std::string body;
    std::string type;
    long status;
    const char* error;
  } cases[] = {
      {form_file("avatar", "x.png", "image/png", "<svg onload=alert(1)>"), "", 415, "UNSUPPORTED_IMAGE_TYPE"},
      {form_file("avatar", "big.png", "image/png", kPng + std::string(5 * 1024 * 1024, '\0')), "", 413, "FILE_TOO_LARGE"},
      {form_file("photo", "x.png", "image/png", kPng), "", 400, "AVATAR_REQUIRED"},
      {"{}", "application/json", 400, "INVALID_MULTIPART"},
  };
  for (const Case& c : cases) {
    Reply reply = c.type.empty() ? upload(customer, c.body, token) : upload(customer, c.body, token, c.type);
    EXPECT_EQ(reply.status, c.status) << c.error;
    EXPECT_EQ(reply.json()["error"], c.error);
  }
  // An unknown customer gives CUSTOMER_NOT_FOUND, and an upload without a token gives 401.
  EXPECT_EQ(upload(core::new_uuid(), form_file("avatar", "me.png", "image/png", kPng), token).json()["error"],
            "CUSTOMER_NOT_FOUND");
  EXPECT_EQ(upload(customer, form_file("avatar", "me.png", "image/png", kPng), "").status, 401);
  // None of the refused uploads changed the stored avatar path.
  EXPECT_EQ(world.client().get(std::string(kBase) + "/customers/" + customer, token).json()["avatarPath"],
            second.json()["avatarPath"]);
}

}  // namespace
}  // namespace crmapi::testing
