/*
 * Exercises the parts catalogue end to end: the number and brand key functions, importing an
 * export document, and the HTTP routes for part search, vehicle search with paging, per-vehicle
 * fitments, status, validation and stock cards. Each catalogue test builds a CatalogueWorld, which
 * opens its own database, seeds an owner with an approved station, starts a server over it and
 * signs in. Its import runs import_export inside an immediate transaction and keeps the result
 * only on success. small_export writes the same numbers differently in parts, fitments and
 * crosses, so the tests show that matching goes by normalised key. The last test instead reads the
 * demo index through World.
 */
#include <gtest/gtest.h>

#include <random>

#include "api/catalogue_import.h"
#include "api/catalogue_numbers.h"
#include "core/crypto.h"
#include "core/time.h"
#include "store/accounts.h"
#include "tests/test_database.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// Route prefix shared by every catalogue request below; the tests append /parts, /vehicles,
// /status and query strings to it.
const std::string kBase = "/partner/native-crm/parts-catalog";

// Builds "+7995" plus seven digits: the remainder is below 9,000,000, so the suffix lies in
// 1,000,000..9,999,999 (a draw of 234 gives "+79951000234"). The static generator is seeded once,
// so each world's owner gets a different random number.
std::string fresh_phone() {
  static std::mt19937_64 random{std::random_device{}()};
  return "+7995" + std::to_string(1'000'000 + random() % 9'000'000);
}

// A catalogue of its own: a database file, a server over it and a signed-in station, so imports here
// never touch the demo index other tests read.
struct CatalogueWorld {
  World& world = World::get();
  // Owned per world, so a failed or partial import never leaks into another test's data.
  std::unique_ptr<store::Database> db;
  std::unique_ptr<ServerInstance> server;
  std::string token;

  // Order matters: the database and its seeded user and station exist before the server starts,
  // and login needs the running server.
  CatalogueWorld() {
    db = std::make_unique<store::Database>(fresh_database(world.dir(), "catalogue-" + core::new_uuid()));
    seed::Credential owner{fresh_phone(), core::new_password(), "Владелец", ""};
    {
      auto lease = db->lease();
      EXPECT_TRUE(store::create_user(*lease, {owner.phone, owner.name, "SERVICE", owner.password}));
      EXPECT_TRUE(store::create_station(*lease, owner.phone, "Каталожный сервис", "APPROVED"));
    }
    server = std::make_unique<ServerInstance>(*db, world.settings(), world.cert(), world.key());
    token = World::login(client(), owner);
  }
  // A fresh client on this world's port for each call, trusting the world's certificate.
  Client client() const { return Client(server->port(), world.cert()); }
  Reply get(const std::string& path) const { return client().get(path, token); }

  // Runs the import inside an immediate transaction; when the summary is an error or commit is
  // false, tx is destroyed uncommitted and the import is rolled back, but the summary is still
  // returned.
  kcrm::Result<api::catalogue::ImportSummary> import(const json& doc, bool commit = true) {
    auto lease = db->lease();
    store::Transaction tx(*lease, store::TxMode::Immediate);
    auto summary = api::catalogue::import_export(*lease, doc, core::now_ms());
    if (summary && commit) tx.commit();
    return summary;
  }
};

// Two vehicles, four parts, four fitments and two crosses. Fitments write brands in lower case and
// numbers without spaces, dots or hyphens, so they only resolve through the keys. BOSCH is the
// alternative in one cross and the original in the other.
json small_export() {
  return {{"source", "Тестовая выгрузка"},
          {"vehicles",
           {{{"id", "rio"}, {"make", "Kia"}, {"model", "Rio"}, {"trim", "1.6 AT"}, {"yearFrom", 2017}, {"engineCode", "G4FG"}},
            {{"id", "granta"}, {"make", "Lada"}, {"model", "Granta"}, {"yearFrom", 2018}}}},
          {"parts",
           {{{"brand", "BOSCH"}, {"number", "0 986 494 123"}, {"title", "Колодки"}, {"partType", "Тормозные колодки"}, {"verified", true}},
            {{"brand", "MANN-FILTER"}, {"number", "W 811/80"}, {"partType", "Фильтр масляный"}, {"verified", true}},
            {{"brand", "SACHS"}, {"number", "314.876"}, {"partType", "Подвеска"}, {"verified", false}},
            {{"brand", "TRW"}, {"number", "GDB-3488"}, {"verified", false}}}},
          {"fitments",
           {{{"vehicle", "rio"}, {"brand", "bosch"}, {"number", "0986494123"}, {"confirmed", true}},
            {{"vehicle", "rio"}, {"brand", "MANN-FILTER"}, {"number", "W811/80"}, {"confirmed", true}},
            {{"vehicle", "rio"}, {"brand", "SACHS"}, {"number", "314876"}, {"confirmed", false}},
            {{"vehicle", "granta"}, {"brand", "TRW"}, {"number", "GDB3488"}, {"confirmed", false}}}},
          {"crosses",
           {{{"original", {{"brand", "HYUNDAI/KIA"}, {"number", "58101-H5A00"}}},
             {"alternative", {{"brand", "BOSCH"}, {"number", "0 986 494 123"}}},
             {"verified", true}},
            {{"original", {{"brand", "BOSCH"}, {"number", "0986494123"}}},
             {"alternative", {{"brand", "TRW"}, {"number", "GDB3488"}}},
             {"verified", false}}}}};
}

// number_key drops spaces, hyphens and dots and upper-cases letters but keeps the slash, as in "w
// 811/80"; brand_key trims and upper-cases but keeps the hyphen.
TEST(CatalogueNumbers, KeyIgnoresSpacesHyphensDotsAndCase) {
  struct Case {
    const char* given;
    const char* key;
  } cases[] = {
      {"0 986 494 123", "0986494123"}, {"0986-494.123", "0986494123"}, {" 0986494123 ", "0986494123"},
      {"w 811/80", "W811/80"},         {"oc.90", "OC90"},             {"GDB-3488", "GDB3488"},
      {"04E 115 561 H", "04E115561H"}, {"", ""},
  };
  // The streamed input names the failing case in the message.
  for (const Case& c : cases) EXPECT_EQ(api::catalogue::number_key(c.given), c.key) << c.given;
  EXPECT_EQ(api::catalogue::brand_key("  Mann-Filter "), "MANN-FILTER");
}

// In query strings '+' decodes to a space and %2F to a slash, so these cases feed the raw
// spellings through URL decoding; "0986" shows a leading fragment of a number still finds BOSCH.
TEST(Catalogue, NumberSearchFindsThePartHoweverTheNumberIsWritten) {
  CatalogueWorld w;
  ASSERT_TRUE(w.import(small_export()));
  struct Case {
    const char* q;
    const char* brand;  // first part found, or "" for none
  } cases[] = {
      {"0986494123", "BOSCH"}, {"0+986-494.123", "BOSCH"}, {"0986+494+123", "BOSCH"}, {"w811%2F80", "MANN-FILTER"},
      {"314876", "SACHS"},     {"gdb3488", "TRW"},           {"0986", "BOSCH"},          {"999999", ""},
  };
  for (const Case& c : cases) {
    Reply reply = w.get(kBase + "/parts?q=" + c.q);
    ASSERT_EQ(reply.status, 200) << c.q << " " << reply.body;
    const json answer = reply.json();
    const json& items = answer["items"];
    // An empty expected brand means the search must return no items.
    if (std::string(c.brand).empty()) {
      EXPECT_TRUE(items.empty()) << c.q;
    } else {
      ASSERT_FALSE(items.empty()) << c.q;
      EXPECT_EQ(items[0]["brand"], c.brand) << c.q;
    }
  }
  // The verification state of the part and both directions of its cross numbers.
  json found = w.get(kBase + "/parts?q=0986494123").json();
  EXPECT_EQ(found["items"][0]["verified"], true);
  EXPECT_EQ(found["items"][0]["sourceName"], "Тестовая выгрузка");
  // Both crosses touch BOSCH; the test relies on the verified one being listed first.
  ASSERT_EQ(found["analogs"].size(), 2u);
  EXPECT_EQ(found["analogs"][0]["verified"], true);
  EXPECT_EQ(found["analogs"][0]["original"]["number"], "58101-H5A00");
  EXPECT_EQ(found["analogs"][1]["verified"], false);
  EXPECT_EQ(found["analogs"][1]["alternative"]["brand"], "TRW");
  // The brand word stays in the query text, so no number key matches.
  EXPECT_EQ(w.get(kBase + "/parts?q=SACHS+314.876").json()["items"].size(), 0u);  // a brand is not a number
}

TEST(Catalogue, ModificationListsOnlyConfirmedFitments) {
  CatalogueWorld w;
  ASSERT_TRUE(w.import(small_export()));
  // Only confirmed fitments count, so Rio yields BOSCH and MANN-FILTER in that order, and Granta's
  // only fitment, TRW, is unconfirmed.
  json rio = w.get(kBase + "/vehicles/rio/parts").json()["parts"];
  std::vector<std::string> numbers;
  for (const json& part : rio) numbers.push_back(part["number"]);
  EXPECT_EQ(numbers, (std::vector<std::string>{"0 986 494 123", "W 811/80"}));  // SACHS is unconfirmed
  EXPECT_TRUE(w.get(kBase + "/vehicles/granta/parts").json()["parts"].empty());
  // An id absent from the import gives 404 with its own code rather than an empty list.
  Reply unknown = w.get(kBase + "/vehicles/no-such/parts");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.json()["error"], "CATALOG_VEHICLE_NOT_FOUND");
}

TEST(Catalogue, VehicleSearchIgnoresCaseAndPagesWithMore) {
  CatalogueWorld w;
  json doc = small_export();
  // 40 Granta modifications: two full pages and no third.
  for (int i = 0; i < 39; ++i) {
    // The extra rows plus the base Granta make 40, and yearFrom cycles 2010..2019 via i % 10.
    doc["vehicles"].push_back({{"id", "granta-" + std::to_string(i)}, {"make", "LADA"}, {"model", "Granta"},
                               {"trim", "вариант " + std::to_string(i)}, {"yearFrom", 2010 + i % 10}});
  }
  doc["vehicles"].push_back({{"id", "vesta"}, {"make", "Lada"}, {"model", "Vesta"}});
  ASSERT_TRUE(w.import(doc));
  struct Case {
    std::string q;
    int page;
    std::size_t items;
    bool more;
  } cases[] = {
      {"lada+granta", 1, 20, true}, {"LADA+GRANTA", 2, 20, false}, {"Granta", 2, 20, false}, {"granta", 3, 0, false},
      {"lada", 1, 20, true},        {"lada", 3, 1, false},         {"kia+rio+g4fg", 1, 1, false}, {"rio+granta", 1, 0, false},
      {"%D0%92%D0%90%D0%A0%D0%98%D0%90%D0%9D%D0%A2+17", 1, 1, false},  // "ВАРИАНТ 17" against "вариант 17"
  };
  for (const Case& c : cases) {
    Reply reply = w.get(kBase + "/vehicles?q=" + c.q + "&page=" + std::to_string(c.page));
    ASSERT_EQ(reply.status, 200) << c.q << " " << reply.body;
    EXPECT_EQ(reply.json()["items"].size(), c.items) << c.q << " page " << c.page;
    EXPECT_EQ(reply.json()["more"], c.more) << c.q << " page " << c.page;
  }
  json first = w.get(kBase + "/vehicles?q=kia+rio").json()["items"][0];
  EXPECT_EQ(first["makeName"], "Kia");
  EXPECT_EQ(first["engineCode"], "G4FG");
  // Fields missing from the export come back as null, not zero.
  EXPECT_TRUE(first["yearTo"].is_null());
  EXPECT_TRUE(first["powerHp"].is_null());
}

TEST(Catalogue, BadInputIsRefusedWithACode) {
  CatalogueWorld w;
  ASSERT_TRUE(w.import(small_export()));
  // Each path is refused: a one-letter query, a missing q, a page of 0, a page that is not a
  // number, a fractional page, a two-digit part query, and a part query whose key is empty once
  // hyphens, dots and spaces are stripped.
  const char* paths[] = {"/vehicles?q=a", "/vehicles", "/vehicles?q=lada&page=0", "/vehicles?q=lada&page=abc",
                         "/vehicles?q=lada&page=1.5", "/parts?q=09", "/parts?q=-.+-.+", "/parts"};
  for (const char* path : paths) {
    Reply reply = w.get(kBase + path);
    EXPECT_EQ(reply.status, 400) << path << " " << reply.body;
    EXPECT_EQ(reply.json()["error"], "VALIDATION_ERROR") << path;
  }
}

TEST(Catalogue, BadExportChangesNothingAndStatusReportsTheLastImport) {
  CatalogueWorld w;
  // Before any import the status reports zero rows and zero passes.
  json empty = w.get(kBase + "/status").json();
  EXPECT_EQ(empty["counts"]["vehicles"], 0);
  EXPECT_EQ(empty["job"]["passes"], 0);
  ASSERT_TRUE(w.import(small_export()));

  struct Case {
    const char* name;
    json doc;
  } bad[] = {
      {"no source", {{"vehicles", json::array()}}},
      {"unknown part", {{"source", "x"}, {"vehicles", {{{"id", "a"}, {"make", "M"}, {"model", "N"}}}},
                        {"fitments", {{{"vehicle", "a"}, {"brand", "B"}, {"number", "123"}, {"confirmed", true}}}}}},
      {"unknown vehicle", {{"source", "x"}, {"parts", {{{"brand", "B"}, {"number", "123"}}}},
                           {"fitments", {{{"vehicle", "zz"}, {"brand", "B"}, {"number", "123"}}}}}},
      {"twice the same vehicle", {{"source", "x"}, {"vehicles", {{{"id", "a"}, {"make", "M"}, {"model", "N"}},
                                                                  {{"id", "a"}, {"make", "M"}, {"model", "N"}}}}}},
      {"cross without a side", {{"source", "x"}, {"crosses", {{{"original", {{"brand", "B"}, {"number", "1"}}}}}}}},
      {"vehicles not a list", {{"source", "x"}, {"vehicles", "rio"}}},
  };
  for (const Case& c : bad) {
    // The transaction is closed without commit, so whatever import_export wrote before failing is
    // undone.
    auto lease = w.db->lease();
    {
      store::Transaction tx(*lease, store::TxMode::Immediate);
      EXPECT_FALSE(api::catalogue::import_export(*lease, c.doc, core::now_ms())) << c.name;
    }  // rolled back
  }
  json after = w.get(kBase + "/status").json();
  // Only the first good import remains: verifiedFitments is 2 because just the two confirmed Rio
  // fitments count.
  EXPECT_EQ(after["counts"], (json{{"vehicles", 2}, {"verifiedFitments", 2}, {"crossReferences", 2}}));
  EXPECT_EQ(after["job"]["passes"], 1);
  // Scanned sums the rows of the surviving import (2 vehicles, 4 parts, 4 fitments, 2 crosses =
  // 12); failed attempts add neither rows nor a pass.
  EXPECT_EQ(after["job"]["scanned"], 2 + 4 + 4 + 2);
  EXPECT_EQ(w.get(kBase + "/parts?q=0986494123").json()["items"].size(), 1u);

  // Importing the same export again adds a pass but leaves one part and two crosses.
  ASSERT_TRUE(w.import(small_export()));  // a repeated import replaces, never doubles
  EXPECT_EQ(w.get(kBase + "/status").json()["job"]["passes"], 2);
  EXPECT_EQ(w.get(kBase + "/parts?q=0986494123").json()["items"].size(), 1u);
  EXPECT_EQ(w.get(kBase + "/parts?q=0986494123").json()["analogs"].size(), 2u);
}

// The stock route fills unit "шт" and onHand 0 for a card sent with zero prices and minimum.
TEST(Catalogue, PartBecomesAnEmptyStockCardOnce) {
  CatalogueWorld w;
  // The card the catalogue makes: no unit, no prices, no minimum.
  json card = {{"sku", "BOSCH-0 986 494 123"}, {"title", "Колодки"}, {"brand", "Bosch"}, {"category", "OTHER"},
               {"purchaseRub", 0},          {"saleRub", 0},        {"minStock", 0}};
  Reply made = w.client().post_json("/partner/native-crm/stock/items", card, w.token);
  ASSERT_EQ(made.status, 201) << made.body;
  EXPECT_EQ(made.json()["item"]["unit"], "шт");
  EXPECT_EQ(made.json()["item"]["onHand"], 0);
  // Only the case differs, yet the second post is refused, so SKU uniqueness ignores case.
  card["sku"] = "bosch-0 986 494 123";
  EXPECT_EQ(w.client().post_json("/partner/native-crm/stock/items", card, w.token).json()["error"], "SKU_ALREADY_EXISTS");
}

TEST(Catalogue, DemoIndexHasVerifiedAndUnverifiedCrossNumbers) {
  World& world = World::get();
  // Reads the demo index through the World's own server and owner rather than a CatalogueWorld.
  std::string token = world.login(world.demo().owner);
  json status = world.client().get(kBase + "/status", token).json();
  EXPECT_GT(status["counts"]["vehicles"].get<int>(), 10);
  json found = world.client().get(kBase + "/parts?q=21080-1012005-08", token).json();
  ASSERT_FALSE(found["items"].empty());
  bool verified = false, unverified = false;
  for (const char* q : {"11180+3501080", "26300-35505"}) {
    const json answer = world.client().get(kBase + "/parts?q=" + q, token).json();
    // The ternary picks which flag to set; across both queries at least one verified and one
    // unverified cross must appear.
    for (const json& cross : answer["analogs"]) (cross["verified"].get<bool>() ? verified : unverified) = true;
  }
  EXPECT_TRUE(verified);
  EXPECT_TRUE(unverified);
}

}  // namespace
}  // namespace crmapi::testing
