/*
 * Drives the admin endpoints for stations and partner contracts over HTTP, using an AdminCaller
 * and a fresh OwnStation in each test. Three helpers read what the rest of the system sees. listed
 * finds the station in the admin list, crm_access returns the CRM access verdict for the station's
 * token, and offer_status tries an offer on a newly inserted open request. The tests pair each
 * admin action with these reads. They check that suspension closes both CRM and the marketplace,
 * while contract decisions move only the marketplace status.
 */
#include <gtest/gtest.h>

#include "tests/admin_fixture.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// Walks the whole admin service list and returns the entry whose id matches. A null json means the
// station is not listed, and callers detect that with is_object().
json listed(const AdminCaller& admin, const std::string& station_id) {
  for (const json& s : admin.call("GET", "/admin/services").json()) {
    if (s["id"] == station_id) return s;
  }
  return nullptr;
}

json crm_access(const OwnStation& station, const std::string& token) {
  return station.call(token, "GET", "/crm/access").json();
}

// An open request the station may answer with an offer: whether the marketplace lets it work.
long offer_status(const OwnStation& station, const std::string& token) {
  // A fresh id on each call means every probe offers on a request of its own, never on one an
  // earlier probe already answered.
  std::string request = core::new_uuid();
  {
    // The lease lives only in this block, so it is handed back before the request below is sent.
    auto lease = station.world.db().lease();
    lease
        ->prepare(
            "INSERT INTO marketplace_requests (id, title, status, client_name, car, created_at, updated_at) "
            "VALUES (?1, 'Диагностика', 'OPEN', 'Клиент', '{}', ?2, ?2)")
        .bind(1, request).bind(2, core::now_ms()).run();
  }
  // Only the status is returned. The tests read 201 as the marketplace accepting the offer and 403
  // as it refusing the station.
  return station
      .call(token, "POST", "/requests/" + request + "/offers",
            {{"price", 3000}, {"etaHours", 24}, {"comment", "Готовы принять автомобиль завтра утром."}})
      .status;
}

TEST(AdminStations, FiguresAndTheListShowTheStationWithItsOwner) {
  AdminCaller admin;
  OwnStation station;
  Reply stats = admin.call("GET", "/admin/stats");
  ASSERT_EQ(stats.status, 200);
  // These are lower bounds only, because the figures count every station and user in the database,
  // not just the ones made here.
  EXPECT_GE(stats.json()["services"].get<int>(), 2);
  EXPECT_GE(stats.json()["users"].get<int>(), 3);
  EXPECT_TRUE(stats.json()["openRequests"].is_number_integer());

  // A default OwnStation is expected to be listed ACTIVE with a SIGNED contract, unverified and
  // without reviews.
  json s = listed(admin, station.id);
  ASSERT_TRUE(s.is_object());
  EXPECT_EQ(s["owner"]["phone"], station.owner.phone);
  EXPECT_EQ(s["status"], "ACTIVE");
  EXPECT_EQ(s["contractStatus"], "SIGNED");
  EXPECT_EQ(s["verified"], false);
  EXPECT_EQ(s["reviewCount"], 0);

  Reply verified = admin.call("PATCH", "/admin/services/" + station.id + "/verify", {{"verified", true}});
  ASSERT_EQ(verified.status, 200) << verified.body;
  EXPECT_EQ(listed(admin, station.id)["verified"], true);
  // A verified value that is not a boolean is refused with 400 rather than coerced.
  EXPECT_EQ(admin.call("PATCH", "/admin/services/" + station.id + "/verify", {{"verified", "да"}}).status, 400);
}

TEST(AdminStations, SuspensionClosesMarketplaceAndCrmUntilRestored) {
  AdminCaller admin;
  OwnStation station;
  std::string token = station.sign_in();
  // Both CRM and the marketplace are checked open first, so the later 403s can only come from the
  // suspension itself.
  ASSERT_EQ(crm_access(station, token)["approved"], true);
  ASSERT_EQ(offer_status(station, token), 201);
  const std::string status_path = "/admin/services/" + station.id + "/status";

  Reply suspended = admin.call("PATCH", status_path, {{"action", "SUSPEND"}, {"reason", "Жалобы клиентов"}});
  ASSERT_EQ(suspended.status, 200) << suspended.body;
  EXPECT_EQ(suspended.json()["status"], "SUSPENDED");
  EXPECT_EQ(crm_access(station, token)["reason"], "CRM_SUSPENDED");
  Reply crm = station.call(token, "GET", "/partner/native-crm");
  EXPECT_EQ(crm.status, 403);
  EXPECT_EQ(crm.json()["error"], "CRM_SUSPENDED");
  EXPECT_EQ(offer_status(station, token), 403);
  EXPECT_EQ(station.scalar("SELECT status FROM partner_accounts WHERE station_id = ?1"), "SUSPENDED");
  EXPECT_EQ(station.scalar("SELECT reason FROM station_suspensions WHERE station_id = ?1"), "Жалобы клиентов");
  // A second SUSPEND on a suspended station is a conflict, not a no-op; the same holds for a
  // second RESTORE below.
  EXPECT_EQ(admin.call("PATCH", status_path, {{"action", "SUSPEND"}}).status, 409);

  // A contract signed meanwhile does not lift the suspension; it is what the station returns to.
  ASSERT_EQ(admin.call("PATCH", "/admin/partner-contracts/" + station.id, {{"contractStatus", "APPROVED"}}).status, 200);
  EXPECT_EQ(listed(admin, station.id)["status"], "SUSPENDED");

  Reply restored = admin.call("PATCH", status_path, {{"action", "RESTORE"}});
  ASSERT_EQ(restored.status, 200) << restored.body;
  EXPECT_EQ(restored.json()["status"], "APPROVED");
  EXPECT_EQ(crm_access(station, token)["approved"], true);
  EXPECT_EQ(station.call(token, "GET", "/partner/native-crm").status, 200);
  EXPECT_EQ(admin.call("PATCH", status_path, {{"action", "RESTORE"}}).status, 409);

  // An unknown action and a body with no action at all are both refused as bad requests.
  struct Refusal {
    json body;
    long status;
  } refusals[] = {
      {{{"action", "PAUSE"}}, 400},
      {json::object(), 400},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(admin.call("PATCH", status_path, r.body).status, r.status) << r.body;
  EXPECT_EQ(admin.call("PATCH", "/admin/services/" + core::new_uuid() + "/status", {{"action", "SUSPEND"}}).status,
            404);
}

TEST(AdminContracts, DecisionsMoveTheMarketplaceStatusButNeverCrmAccess) {
  AdminCaller admin;
  // A new station: CRM not yet approved, marketplace application waiting.
  OwnStation station("PENDING", "PENDING", "PENDING");
  std::string token = station.sign_in();
  const std::string path = "/admin/partner-contracts/" + station.id;

  // The flag makes the test fail when the station is missing from the list, since the loop alone
  // would then check nothing.
  bool found = false;
  for (const json& c : admin.call("GET", "/admin/partner-contracts").json()) {
    if (c["id"] != station.id) continue;
    found = true;
    EXPECT_EQ(c["contractStatus"], "PENDING");
    EXPECT_EQ(c["legalName"], "ООО «Проверка»");
    EXPECT_EQ(c["entityType"], "LLC");
    EXPECT_TRUE(c["kpp"].is_null());
  }
  EXPECT_TRUE(found);

  // Each step is a contract decision together with the marketplace and contract status expected
  // after it. APPROVED gives APPROVED, SIGNED gives ACTIVE, and a later REJECTED keeps the
  // marketplace ACTIVE. Through all of them crm_status stays PENDING and CRM access keeps
  // answering PENDING_APPROVAL.
  struct Step {
    json body;
    const char* market_status;
    const char* contract_status;
  } steps[] = {
      {{{"contractStatus", "APPROVED"}}, "APPROVED", "APPROVED"},
      {{{"contractStatus", "SIGNED"}, {"contractNumber", "КЛД-2026-100"}, {"contractSignedAt", "2026-12-01T10:00:00Z"}},
       "ACTIVE", "SIGNED"},
      {{{"contractStatus", "REJECTED"}}, "ACTIVE", "REJECTED"},
  };
  for (const Step& s : steps) {
    Reply reply = admin.call("PATCH", path, s.body);
    ASSERT_EQ(reply.status, 200) << s.body << reply.body;
    EXPECT_EQ(reply.json()["contractStatus"], s.contract_status);
    EXPECT_EQ(listed(admin, station.id)["status"], s.market_status) << s.body;
    EXPECT_EQ(station.scalar("SELECT crm_status FROM stations WHERE id = ?1"), "PENDING") << s.body;
    EXPECT_EQ(crm_access(station, token)["reason"], "PENDING_APPROVAL") << s.body;
  }
  EXPECT_EQ(admin.call("GET", "/admin/partner-contracts").json().is_array(), true);
  // The contract number sent with the SIGNED step is kept inside the legal JSON of the partner
  // account.
  EXPECT_EQ(station.scalar("SELECT json_extract(legal, '$.contractNumber') FROM partner_accounts WHERE station_id = ?1"),
            "КЛД-2026-100");

  // PENDING is not an accepted decision, a SIGNED contract needs a signing date that parses, and
  // an unknown station answers 404.
  struct Refusal {
    std::string path;
    json body;
    long status;
  } refusals[] = {
      {path, {{"contractStatus", "PENDING"}}, 400},
      {path, {{"contractStatus", "SIGNED"}, {"contractSignedAt", "вчера"}}, 400},
      {"/admin/partner-contracts/" + core::new_uuid(), {{"contractStatus", "APPROVED"}}, 404},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(admin.call("PATCH", r.path, r.body).status, r.status) << r.body;
}

// An approved station whose contract is still pending may not offer, and signing the contract
// alone opens the marketplace to it.
TEST(AdminContracts, ASignedContractLetsTheStationAnswerRequests) {
  AdminCaller admin;
  OwnStation station("APPROVED", "PENDING", "PENDING");
  std::string token = station.sign_in();
  EXPECT_EQ(offer_status(station, token), 403);
  ASSERT_EQ(admin.call("PATCH", "/admin/partner-contracts/" + station.id, {{"contractStatus", "SIGNED"}}).status, 200);
  EXPECT_EQ(offer_status(station, token), 201);
}

}  // namespace
}  // namespace crmapi::testing
