/*
 * Drives the partner-facing HTTP API end to end against the shared test World. Each Partner
 * fixture writes its own owner, approved station, partner account and 12 % commission straight
 * into the database, logs in, and then sends bearer-authenticated requests through a Client. The
 * tests cover marketplace offers and acceptance, the repair status machine and its one accrual,
 * STOCRM and 1C hand-overs through simulated or held peers, exchange-key handling, rate limiting,
 * and station profile rules. They also cover the exclusion between built-in booking and an
 * external CRM. Database checks go through scalar on a separate lease.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <future>
#include <stdexcept>
#include <thread>

#include "api/external_crm.h"
#include "core/crypto.h"
#include "core/time.h"
#include "store/accounts.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// A station of its own, active on the marketplace, and requests made for it.
struct Partner {
  // Every Partner shares the one World, so rows from all tests sit in the same database; tests
  // keep apart by random phones, fresh UUIDs and per-test tenant hosts.
  World& world = World::get();
  // Default client for call; call_on sends the same token through another client, as the
  // rate-limit test does with its own server.
  Client client = world.client();
  std::string station_id;
  std::string token;

  // account_status goes straight into partner_accounts.status; the offers test passes PENDING to
  // get a station that the server refuses with SERVICE_NOT_ACTIVE. Seeding checks are EXPECT, not
  // ASSERT, so the constructor keeps running after a failed step.
  explicit Partner(const char* account_status = "ACTIVE") {
    // The offset of 1000000 keeps the random suffix at seven digits while the draw stays under
    // 8999999, so phones from different fixtures share a format and rarely collide.
    seed::Credential owner{"+7998" + std::to_string(1000000 + core::random_below(8999999)), core::new_password(),
                           "Владелец", ""};
    auto lease = world.db().lease();
    // The user gets role SERVICE and is the owner, by phone, of the station created next.
    EXPECT_TRUE(store::create_user(*lease, {owner.phone, owner.name, "SERVICE", owner.password}));
    auto station = store::create_station(*lease, owner.phone, "Партнёр", "APPROVED");
    EXPECT_TRUE(station);
    station_id = *station;
    lease->prepare("INSERT INTO partner_accounts (station_id, name, status, updated_at) VALUES (?1, 'Партнёр', ?2, 0)")
        .bind(1, station_id).bind(2, account_status).run();
    // rate_bp 1200 in basis points is 1200 / 10000 = 12 %, which is why the repairs test expects a
    // fee of 960 on 8000 of works and a reported rate of 12.
    lease->prepare("INSERT INTO station_commission (station_id, rate_bp, updated_at) VALUES (?1, 1200, 0)")
        .bind(1, station_id).run();
    // Logs in with the generated password; the returned bearer token is reused by every call this
    // fixture makes.
    token = world.login(owner);
  }

  Reply call(const std::string& method, const std::string& path, const json& body = nullptr) const {
    return call_on(client, method, path, body);
  }
  // A null body (the default) is sent as an empty string, so GET and DELETE carry no payload; the
  // bearer token and JSON content type go with every request.
  Reply call_on(const Client& on, const std::string& method, const std::string& path, const json& body = nullptr) const {
    return on.send(method, path, body.is_null() ? std::string() : body.dump(),
                       {"Authorization: Bearer " + token, "Content-Type: application/json"});
  }
  // Inserts a marketplace request directly, with created_at and updated_at both set to now. OPEN
  // is the default; BOOKED gives a request the API must refuse offers on. Returns the new id.
  std::string request(const char* status = "OPEN") const {
    std::string id = core::new_uuid();
    auto lease = world.db().lease();
    lease->prepare(
             "INSERT INTO marketplace_requests (id, title, status, client_name, car, created_at, updated_at) "
             "VALUES (?1, 'Замена колодок', ?2, 'Клиент', '{\"make\":\"Kia\",\"model\":\"Rio\"}', ?3, ?3)")
        .bind(1, id).bind(2, status).bind(3, core::now_ms()).run();
    return id;
  }
  // price is a json rather than a number so tests can send 0 or text to reach validation; ETA and
  // comment are fixed.
  Reply offer(const std::string& request_id, json price = 5000) const {
    return call("POST", "/requests/" + request_id + "/offers",
                {{"price", price}, {"etaHours", 24}, {"comment", "Готовы принять автомобиль. Итог после осмотра."}});
  }
  // Accepts the station's offer through the API library, not HTTP, with the supplier key from
  // settings and stocrm.local as the base domain. peer is passed on as is, which lets HeldPeer
  // stand in for the STOCRM hand-over. On success the result holds the accepted station id.
  kcrm::Result<std::string> accept(const std::string& request_id, const api::ExternalCrmAdapter* peer = nullptr) const {
    auto lease = world.db().lease();
    auto key = world.settings().supplier_key;
    return api::accept_marketplace_offer(*lease, request_id, {&*key, "stocrm.local", peer});
  }
  // An ASSERT inside this void helper returns only from the helper, not from the calling test, so
  // a failed connection shows as a failure while the test goes on.
  void connect_stocrm(const std::string& tenant) const {
    Reply connected = call("PUT", "/partner/crm", {{"provider", "STOCRM"}, {"tenantHost", tenant}, {"boardId", 3}, {"sid", "sid"}});
    ASSERT_EQ(connected.status, 200) << connected.body;
  }
  std::string scalar(const std::string& sql, const std::string& param) const { return scalar_text(world.db(), sql, param); }
};

// Cases run in order against the same open request, so order matters: the first offer creates
// (201), the second from the same station updates it (200), and each later refusal must leave that
// 4500 offer untouched.
TEST(PartnerOffers, RefusalsNameTheReason) {
  Partner active;
  Partner pending("PENDING");
  std::string open = active.request();
  std::string booked = active.request("BOOKED");
  struct Case {
    const char* what;
    const Partner* who;
    std::string request;
    json price;
    long status;
    // nullptr means only the status is checked.
    const char* error;
  } cases[] = {
      {"first offer", &active, open, 5000, 201, nullptr},
      {"a new price replaces the pending offer", &active, open, 4500, 200, nullptr},
      {"station not active", &pending, open, 5000, 403, "SERVICE_NOT_ACTIVE"},
      {"request already booked", &active, booked, 5000, 409, "REQUEST_NOT_AVAILABLE"},
      {"unknown request", &active, core::new_uuid(), 5000, 404, "REQUEST_NOT_AVAILABLE"},
      {"zero price", &active, open, 0, 400, "VALIDATION_ERROR"},
      {"text price", &active, open, "пять", 400, "VALIDATION_ERROR"},
  };
  for (const Case& c : cases) {
    Reply reply = c.who->offer(c.request, c.price);
    EXPECT_EQ(reply.status, c.status) << c.what << " " << reply.body;
    if (c.error) {
      EXPECT_EQ(reply.json()["error"], c.error) << c.what;
    }
  }
  // Concatenating COUNT and MAX gives one text value; 1/4500 proves the second price replaced the
  // first instead of adding a row, and that neither the pending station's offer nor the zero or
  // text price was stored.
  EXPECT_EQ(active.scalar("SELECT COUNT(*) || '/' || MAX(price_rub) FROM marketplace_offers WHERE request_id = ?1", open), "1/4500");
  // Accepting books the request, so the next offer on it is refused even from the accepted
  // station.
  ASSERT_TRUE(active.accept(open));
  Reply closed = active.offer(open, 4000);
  EXPECT_EQ(closed.status, 409);  // booked now
  Reply listed = active.call("GET", "/requests");
  // seen guards against the booked request missing from the list, which the loop alone would let
  // pass.
  bool seen = false;
  for (const json& r : listed.json()) {
    if (r["id"] == open) {
      seen = true;
      EXPECT_EQ(r["status"], "BOOKED");
      EXPECT_EQ(r["offers"][0]["status"], "ACCEPTED");
    }
  }
  EXPECT_TRUE(seen);
}

// Both stations offer, but only the winner's is accepted, and accept returns the winner's station
// id.
TEST(PartnerRepairs, OnlyTheAcceptedStationMovesTheRepairAndDoneAccruesOnce) {
  Partner winner;
  Partner loser;
  std::string id = winner.request();
  ASSERT_EQ(winner.offer(id, 8000).status, 201);
  ASSERT_EQ(loser.offer(id, 9000).status, 201);
  auto accepted = winner.accept(id);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(*accepted, winner.station_id);

  // Order matters: the loser is refused with 403 as not the accepted station, DONE straight from
  // the booked state is 409, IN_PROGRESS works once, and a second IN_PROGRESS is 409 because the
  // repair is already there.
  struct Step {
    const Partner* who;
    const char* status;
    long expected;
  } steps[] = {
      {&loser, "IN_PROGRESS", 403},  {&winner, "DONE", 409},       {&winner, "IN_PROGRESS", 200},
      {&winner, "IN_PROGRESS", 409}, {&loser, "DONE", 403},
  };
  for (const Step& s : steps) {
    Reply reply = s.who->call("PATCH", "/requests/" + id + "/status", {{"status", s.status}});
    EXPECT_EQ(reply.status, s.expected) << s.status << " " << reply.body;
  }
  // Six finishing at once: one succeeds, one accrual at 12 % of the works.
  std::vector<long> statuses(6);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    // i is captured by value so each thread writes only its own slot; statuses needs no lock
    // because it is read only after every join.
    threads.emplace_back([&, i] {
      statuses[i] = winner.call("PATCH", "/requests/" + id + "/status",
                                {{"status", "DONE"}, {"mileage", 61000}, {"workSummary", "Колодки заменены"}}).status;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), 5);
  Reply billing = winner.call("GET", "/partner/billing");
  ASSERT_EQ(billing.status, 200);
  ASSERT_EQ(billing.json()["accruals"].size(), 1u);
  // The base is the accepted offer's 8000, not the loser's 9000; 8000 × 12 % = 960.
  EXPECT_EQ(billing.json()["accruals"][0]["baseWorkRub"], 8000);
  EXPECT_EQ(billing.json()["accruals"][0]["feeRub"], 960);
  EXPECT_EQ(billing.json()["rate"], 12);
  // The DONE payload's mileage and work summary land in the service book entry for this request.
  EXPECT_EQ(winner.scalar("SELECT mileage || ' ' || work_summary FROM service_book_entries WHERE request_id = ?1", id),
            "61000 Колодки заменены");
  // A finished repair cannot be cancelled.
  Reply cancel = winner.call("PATCH", "/requests/" + id + "/status", {{"status", "CANCELLED"}});
  EXPECT_EQ(cancel.status, 409);
  Reply analytics = winner.call("GET", "/partner/analytics?days=7");
  ASSERT_EQ(analytics.status, 200);
  EXPECT_EQ(analytics.json()["completedRepairs"], 1);
  EXPECT_EQ(analytics.json()["revenue"], 8000);
  // days=7 gives one series point per day, seven in all; days=0 is refused below.
  EXPECT_EQ(analytics.json()["series"].size(), 7u);
  EXPECT_EQ(winner.call("GET", "/partner/analytics?days=0").status, 400);
}

TEST(ExternalCrm, HandOverFollowsWhatTheSimulatedPeerAnswers) {
  struct Case {
    const char* mode;
    const char* status;
  } cases[] = {{"ACCEPT", "SENT_LEAD"}, {"REFUSE", "FAILED"}, {"SILENT", "NEEDS_REVIEW"}};
  // Each mode gets a fresh partner and tenant host, so the record count per tenant at the end
  // covers only this case.
  for (const Case& c : cases) {
    Partner p;
    // One label made of eight characters of a UUID under the base domain, the only shape
    // normalise_tenant_host accepts.
    std::string tenant = "t" + core::new_uuid().substr(0, 8) + ".stocrm.local";
    {
      auto lease = p.world.db().lease();
      // The simulated tenant's mode is set before connecting so the hand-over at accept already
      // follows it.
      ASSERT_TRUE(api::set_simulated_tenant_mode(*lease, tenant, c.mode));
    }
    // Scheme in capitals and a trailing slash are sent on purpose; the connection must store the
    // bare lower-case host checked next.
    Reply connected = p.call("PUT", "/partner/crm",
                             {{"provider", "STOCRM"}, {"tenantHost", "HTTPS://" + tenant + "/"}, {"boardId", 7}, {"sid", "sid-secret"}});
    ASSERT_EQ(connected.status, 200) << connected.body;
    EXPECT_EQ(connected.json()["connection"]["tenantHost"], tenant);
    // The session value given in the request must not be echoed in the reply.
    EXPECT_EQ(connected.body.find("sid-secret"), std::string::npos);
    std::string id = p.request();
    ASSERT_EQ(p.offer(id).status, 201);
    ASSERT_TRUE(p.accept(id));
    json exports = p.call("GET", "/partner/crm").json()["exports"];
    ASSERT_EQ(exports.size(), 1u) << c.mode;
    EXPECT_EQ(exports[0]["status"], c.status) << c.mode;
    std::string export_id = exports[0]["id"];
    std::string received = p.scalar("SELECT COUNT(*) FROM simulated_crm_records WHERE export_id = ?1", export_id);
    // A refusing peer keeps nothing, while an accepting or silent one holds one record under this
    // export id.
    EXPECT_EQ(received, std::string(c.mode) == "REFUSE" ? "0" : "1") << c.mode;

    // Told to accept, the peer takes the retry under the same export id: one record, never two.
    {
      auto lease = p.world.db().lease();
      ASSERT_TRUE(api::set_simulated_tenant_mode(*lease, tenant, "ACCEPT"));
    }
    // A hand-over already sent as a lead cannot be retried (409); failed or unreviewed ones go
    // again and now end as SENT_LEAD.
    Reply retried = p.call("POST", "/partner/crm/exports/" + export_id + "/retry");
    if (std::string(c.status) == "SENT_LEAD") {
      EXPECT_EQ(retried.status, 409);
    } else {
      ASSERT_EQ(retried.status, 200) << retried.body;
      EXPECT_EQ(retried.json()["exports"][0]["status"], "SENT_LEAD");
    }
    // Exactly one record per tenant in every mode: the silent peer's earlier record is matched by
    // export id, and the refused one never existed.
    EXPECT_EQ(p.scalar("SELECT COUNT(*) FROM simulated_crm_records WHERE tenant_host = ?1", tenant), "1") << c.mode;
  }
}

TEST(ExternalCrm, DomainsPairingCodesAndProviderChanges) {
  struct Domain {
    const char* typed;
    const char* stored;  // nullptr: refused
  } domains[] = {
      {"https://Motor.STOCRM.local/", "motor.stocrm.local"}, {"  motor.stocrm.local  ", "motor.stocrm.local"},
      {"stocrm.local", nullptr},                             {"evil.example.com", nullptr},
      {"a.b.stocrm.local", nullptr},                         {"motor.stocrm.local.evil.com", nullptr},
  };
  for (const Domain& d : domains) {
    // Accepts exactly one label under the base domain after trimming spaces, dropping the scheme
    // and trailing slash and lowering case; the bare base, another domain, a deeper subdomain or a
    // host that only begins with a valid one are refused.
    auto got = api::normalise_tenant_host(d.typed, "stocrm.local");
    if (d.stored) {
      EXPECT_EQ(got.value_or("(none)"), d.stored) << d.typed;
    } else {
      EXPECT_FALSE(got) << d.typed;
    }
  }
  Partner p;
  // The endpoint applies the same rule and names it with its own error code.
  Reply bad = p.call("PUT", "/partner/crm", {{"provider", "STOCRM"}, {"tenantHost", "evil.example.com"}, {"boardId", 1}, {"sid", "x"}});
  EXPECT_EQ(bad.json()["error"], "BAD_STOCRM_DOMAIN");

  // This tenant has no mode set, and its hand-over still ends as SENT_LEAD.
  ASSERT_EQ(p.call("PUT", "/partner/crm", {{"provider", "STOCRM"}, {"tenantHost", "pair.stocrm.local"}, {"boardId", 1}, {"sid", "x"}}).status, 200);
  std::string id = p.request();
  ASSERT_EQ(p.offer(id).status, 201);
  ASSERT_TRUE(p.accept(id));
  ASSERT_EQ(p.call("GET", "/partner/crm").json()["exports"][0]["status"], "SENT_LEAD");

  // Quick start needs a 1C provider; STOCRM here is refused before any replace question.
  EXPECT_EQ(p.call("POST", "/partner/crm/1c/quick-start", {{"provider", "STOCRM"}}).json()["error"], "SELECT_ONEC_PROVIDER_FIRST");
  // With a connection already in place, replace false is answered with 409 and the connection
  // below stays STOCRM.
  Reply ask = p.call("POST", "/partner/crm/1c/quick-start", {{"provider", "ONEC_ALFA_AUTO"}, {"replace", false}});
  EXPECT_EQ(ask.status, 409);
  EXPECT_EQ(ask.json()["error"], "CONFIRM_PROVIDER_REPLACE");
  EXPECT_EQ(p.call("GET", "/partner/crm").json()["connection"]["provider"], "STOCRM");

  // With replace true the provider switches, the connection waits for the agent, and the STOCRM
  // export that was never confirmed moves to NEEDS_REVIEW.
  Reply code = p.call("POST", "/partner/crm/1c/quick-start", {{"provider", "ONEC_ALFA_AUTO"}, {"replace", true}});
  ASSERT_EQ(code.status, 200) << code.body;
  json crm = p.call("GET", "/partner/crm").json();
  EXPECT_EQ(crm["connection"]["provider"], "ONEC_ALFA_AUTO");
  EXPECT_EQ(crm["connection"]["status"], "AWAITING_1C_AGENT");
  EXPECT_EQ(crm["exports"][0]["status"], "NEEDS_REVIEW");  // STOCRM never confirmed it
  EXPECT_EQ(p.call("GET", "/partner/crm/1c/status").json()["agentOnline"], false);

  auto lease = p.world.db().lease();
  std::string plain = code.json()["code"];
  // Redeeming 16 minutes ahead is refused, so the code's lifetime is shorter than that.
  EXPECT_FALSE(api::pair_onec_connector(*lease, plain, 5, core::now_ms() + 16 * 60 * 1000));  // expired by then
  EXPECT_FALSE(api::pair_onec_connector(*lease, "WRONG123", 5, core::now_ms()));
  // 5 is the slot count, reported afterwards as crmSlotCount.
  EXPECT_TRUE(api::pair_onec_connector(*lease, plain, 5, core::now_ms()));
  EXPECT_FALSE(api::pair_onec_connector(*lease, plain, 5, core::now_ms()));  // single use
  json status = p.call("GET", "/partner/crm/1c/status").json();
  EXPECT_EQ(status["agentOnline"], true);
  EXPECT_EQ(status["connectionStatus"], "CONFIGURED");
  EXPECT_EQ(status["crmSlotCount"], 5);
}

TEST(StationProfile, PromotionsRepliesAndPricesKeepTheirRules) {
  Partner p;
  // An end date earlier than the start is refused.
  Reply range = p.call("POST", "/partner/promotions",
                       {{"title", "Скидка"}, {"startAt", "2026-12-10T10:00:00+03:00"}, {"endAt", "2026-12-01T10:00:00+03:00"}});
  EXPECT_EQ(range.json()["error"], "BAD_DATE_RANGE");
  Reply created = p.call("POST", "/partner/promotions", {{"title", "<script>alert(1)</script>"}, {"discountText", "−15%"}});
  ASSERT_EQ(created.status, 201);
  EXPECT_EQ(created.json()["title"], "<script>alert(1)</script>");  // kept as text
  std::string promo = created.json()["id"];
  EXPECT_EQ(p.call("PATCH", "/partner/promotions/" + promo, {{"active", false}}).json()["active"], false);
  EXPECT_EQ(p.call("DELETE", "/partner/promotions/" + promo).status, 200);
  // A second delete of the same promotion finds nothing.
  EXPECT_EQ(p.call("DELETE", "/partner/promotions/" + promo).status, 404);

  std::string review = core::new_uuid();
  {
    // The review is seeded directly since partners cannot create one; rating 4 and a fixed author.
    auto lease = p.world.db().lease();
    lease->prepare("INSERT INTO partner_reviews (id, station_id, author_name, rating, created_at) VALUES (?1, ?2, 'Гость', 4, 0)")
        .bind(1, review).bind(2, p.station_id).run();
  }
  // Named with a trailing underscore so it does not hide the Reply type used throughout.
  struct Reply_ {
    const char* text;
    long status;
  } replies[] = {{" я ", 400}, {"", 400}, {"Да", 200}};
  for (const Reply_& r : replies) {
    EXPECT_EQ(p.call("PATCH", "/partner/reviews/" + review + "/reply", {{"text", r.text}}).status, r.status) << r.text;
  }
  EXPECT_EQ(p.call("GET", "/partner/reviews").json()[0]["replyText"], "Да");

  // Saving prices replaces the whole list: after the second PUT only the pads price of 2000
  // remains and the oil price is gone.
  ASSERT_EQ(p.call("PUT", "/partner/service-prices", {{"items", {{{"subcategoryId", "sub-oil"}, {"priceRub", 1500}}, {{"subcategoryId", "sub-pads"}, {"priceRub", 1800}}}}}).status, 200);
  Reply replaced = p.call("PUT", "/partner/service-prices", {{"items", {{{"subcategoryId", "sub-pads"}, {"priceRub", 2000}}}}});
  ASSERT_EQ(replaced.status, 200);
  EXPECT_EQ(replaced.json(), json::parse(R"([{"subcategoryId":"sub-pads","priceRub":2000}])"));
  // An unknown subcategory refuses the whole save.
  EXPECT_EQ(p.call("PUT", "/partner/service-prices", {{"items", {{{"subcategoryId", "nope"}, {"priceRub", 1}}}}}).status, 400);

  // Coordinates of 0 and 0 are treated as an address that was never geocoded.
  json profile = {{"name", "Партнёр"}, {"city", "Москва"}, {"address", "Варшавское шоссе, 125"}, {"lat", 0}, {"lng", 0},
                  {"serviceIds", {"svc-brakes"}}, {"makeSlugs", {"kia"}}};
  EXPECT_EQ(p.call("PUT", "/partner/profile", profile).json()["error"], "ADDRESS_NOT_GEOCODED");
  profile["lat"] = 55.62;
  profile["lng"] = 37.6;
  Reply saved = p.call("PUT", "/partner/profile", profile);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.json()["makeSlugs"], json::array({"kia"}));
  // The query is percent-encoded; one suggestion with a latitude above 55 is expected back.
  Reply suggest = p.call("GET", "/geo/suggest?type=address&q=%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0%2C+%D0%B2%D0%B0%D1%80%D1%88%D0%B0%D0%B2");
  ASSERT_EQ(suggest.status, 200);
  ASSERT_EQ(suggest.json().size(), 1u);
  EXPECT_GT(suggest.json()[0]["lat"].get<double>(), 55);
}

// A STOCRM that holds every send until released, then answers as told.
class HeldPeer final : public api::ExternalCrmAdapter {
 public:
  // What send does once released: Silent returns NoAnswer, Refuse returns Refused, Throw raises a
  // runtime_error.
  enum class Then { Silent, Refuse, Throw };
  explicit HeldPeer(Then then) : then_(then) {}
  // Signals entered first so the test knows accept has reached the peer, then blocks until
  // release. Each promise can be set only once, so one HeldPeer serves a single send; a second
  // would throw std::future_error.
  api::Delivery send(store::Connection&, const api::StocrmTarget&, const api::Booking&) const override {
    entered_.set_value();
    released_.get_future().wait();
    if (then_ == Then::Throw) throw std::runtime_error("connection reset by peer");
    return then_ == Then::Refuse ? api::Delivery::Refused : api::Delivery::NoAnswer;
  }
  // get_future may be called once per promise, so entered is taken once per peer.
  std::future<void> entered() const { return entered_.get_future(); }
  void release() const { released_.set_value(); }

 private:
  Then then_;
  // mutable because send, entered and release are all const.
  mutable std::promise<void> entered_;
  mutable std::promise<void> released_;
};

TEST(ExternalCrm, TheBookingIsCommittedBeforeThePeerIsAskedAndItsSilenceIsRecorded) {
  struct Case {
    const char* what;
    HeldPeer::Then then;
    const char* status;
    const char* error;
  } cases[] = {
      {"hangs, then never answers", HeldPeer::Then::Silent, "NEEDS_REVIEW", "STOCRM_NO_ANSWER"},
      {"refuses", HeldPeer::Then::Refuse, "FAILED", "STOCRM_REFUSED"},
      {"drops the connection", HeldPeer::Then::Throw, "NEEDS_REVIEW", "STOCRM_NO_ANSWER"},
  };
  for (const Case& c : cases) {
    Partner p;
    // Connects to a fresh host so each case has its own export.
    p.connect_stocrm("held" + core::new_uuid().substr(0, 8) + ".stocrm.local");
    std::string id = p.request();
    ASSERT_EQ(p.offer(id).status, 201);
    HeldPeer peer(c.then);
    auto entered = peer.entered();
    // Starts as a failure so a thread that never assigned would show as one.
    kcrm::Result<std::string> accepted = kcrm::fail("not run");
    // accepted is written by the client thread and read only after join.
    std::thread client([&] { accepted = p.accept(id, &peer); });
    // Returns once the peer holds the send, so the checks below run while accept is still in the
    // middle of the hand-over.
    entered.wait();
    // While the peer holds the send, another connection already sees the booking and the pending export.
    EXPECT_EQ(p.scalar("SELECT status FROM marketplace_requests WHERE id = ?1", id), "BOOKED") << c.what;
    EXPECT_EQ(p.scalar("SELECT status FROM marketplace_offers WHERE request_id = ?1", id), "ACCEPTED") << c.what;
    // SENDING is the export's state while the peer call is still outstanding.
    EXPECT_EQ(p.scalar("SELECT status FROM external_crm_exports WHERE request_id = ?1", id), "SENDING") << c.what;
    // Releasing lets send answer or throw as the case says; join waits for accept to record the
    // outcome.
    peer.release();
    client.join();
    // Acceptance succeeds whatever the peer does; the booking stands and only the export records
    // the failure.
    EXPECT_TRUE(accepted) << c.what;
    json exports = p.call("GET", "/partner/crm").json()["exports"];
    ASSERT_EQ(exports.size(), 1u) << c.what;
    // A thrown send is recorded like a silent one, while a refusal is recorded as FAILED.
    EXPECT_EQ(exports[0]["status"], c.status) << c.what;
    EXPECT_EQ(exports[0]["errorCode"], c.error) << c.what;
  }
}

// The settings screen's calls: either provider through PUT, the providers offered, whether a key is
// kept (never the key), and a disconnection that keeps the history but marks what nobody confirmed.
TEST(ExternalCrm, SettingsCallsConnectEitherProviderAndDisconnectKeepsTheHistory) {
  Partner p;
  json empty = p.call("GET", "/partner/crm").json();
  EXPECT_TRUE(empty["connection"].is_null());
  // Three providers are offered, with the 1C one at index 1.
  ASSERT_EQ(empty["providers"].size(), 3u);
  EXPECT_EQ(empty["providers"][1]["id"], "ONEC_ALFA_AUTO");
  EXPECT_EQ(empty["providers"][1]["name"], "1С:Альфа-Авто");

  p.connect_stocrm("tab" + core::new_uuid().substr(0, 8) + ".stocrm.local");
  std::string id = p.request();
  ASSERT_EQ(p.offer(id).status, 201);
  ASSERT_TRUE(p.accept(id));
  json stocrm = p.call("GET", "/partner/crm").json();
  // Reports that a credential is kept without returning it.
  EXPECT_EQ(stocrm["connection"]["credentialConfigured"], true);
  EXPECT_EQ(stocrm["exports"][0]["status"], "SENT_LEAD");
  EXPECT_TRUE(stocrm["exports"][0]["errorCode"].is_null());

  struct Step {
    const char* provider;
    long status;
    const char* connection_status;  // nullptr: refused
  } steps[] = {
      {"ONEC_AUTOSERVICE", 200, "AWAITING_1C_AGENT"},
      {"ONEC_AUTOSERVICE", 200, "AWAITING_1C_AGENT"},  // saved again: stays as it is
      {"BITRIX", 400, nullptr},
  };
  // Saving the same 1C provider twice leaves it waiting for the agent; BITRIX is not offered and
  // gets 400. A 1C connection has no tenant host.
  for (const Step& s : steps) {
    Reply saved = p.call("PUT", "/partner/crm", {{"provider", s.provider}});
    EXPECT_EQ(saved.status, s.status) << s.provider << " " << saved.body;
    if (!s.connection_status) continue;
    EXPECT_EQ(saved.json()["connection"]["provider"], s.provider);
    EXPECT_EQ(saved.json()["connection"]["status"], s.connection_status);
    EXPECT_EQ(saved.json()["connection"]["credentialConfigured"], true);  // the agent's exchange key
    EXPECT_TRUE(saved.json()["connection"]["tenantHost"].is_null());
  }
  // The station row mirrors the provider now in force.
  EXPECT_EQ(p.scalar("SELECT external_provider FROM stations WHERE id = ?1", p.station_id), "ONEC_AUTOSERVICE");

  // A second booking queues a 1C export, so the disconnect below sees one STOCRM lead and one
  // queued hand-over.
  std::string queued = p.request();
  ASSERT_EQ(p.offer(queued).status, 201);
  ASSERT_TRUE(p.accept(queued));
  Reply gone = p.call("DELETE", "/partner/crm");
  ASSERT_EQ(gone.status, 200) << gone.body;
  json after = gone.json();
  EXPECT_TRUE(after["connection"].is_null());
  ASSERT_EQ(after["exports"].size(), 2u);
  // Disconnecting keeps both exports but marks each one nobody confirmed as NEEDS_REVIEW.
  for (const json& e : after["exports"]) EXPECT_EQ(e["status"], "NEEDS_REVIEW") << e.dump();
  EXPECT_EQ(p.scalar("SELECT COUNT(*) FROM stations WHERE id = ?1 AND external_provider IS NULL", p.station_id), "1");
}

TEST(ExternalCrm, OneCCallsOfAStationSlowDownWithRateLimit) {
  World& world = World::get();
  api::ApiSettings settings = world.settings();
  // Two free calls per station, then a fixed five-minute wait, since the first and longest delays
  // are equal.
  settings.onec_free_calls = 2;
  settings.onec_backoff.first_delay = std::chrono::minutes(5);
  settings.onec_backoff.longest_delay = std::chrono::minutes(5);
  // A separate server with these settings, so the lowered limit does not touch other tests.
  ServerInstance server(world.db(), settings, world.cert(), world.key());
  Client limited(server.port(), world.cert());
  Partner busy;
  Partner other;
  const json code = {{"provider", "ONEC_ALFA_AUTO"}, {"replace", true}};
  const json probe = {{"url", "https://1c.example.ru/base/odata/standard.odata"}, {"login", "a"}, {"password", "b"}};
  // The two free calls are shared by both 1C paths; a probe that fails to reach the service still
  // uses one.
  EXPECT_EQ(busy.call_on(limited, "POST", "/partner/crm/1c/quick-start", code).status, 200);
  EXPECT_EQ(busy.call_on(limited, "POST", "/partner/crm/1c/cloud-probe", probe).json()["error"], "ONEC_CLOUD_UNREACHABLE");
  for (const char* path : {"/partner/crm/1c/quick-start", "/partner/crm/1c/cloud-probe"}) {
    // Sends the body that matches each path so only the limit, not validation, can refuse it.
    Reply refused = busy.call_on(limited, "POST", path, path == std::string("/partner/crm/1c/quick-start") ? code : probe);
    EXPECT_EQ(refused.status, 429) << path;
    EXPECT_EQ(refused.json()["error"], "RATE_LIMIT") << path;
    // retry-after must name a positive number of seconds.
    EXPECT_GT(std::atoi(refused.header("retry-after").c_str()), 0) << path;
  }
  // Only the pairing code asked for before the limit exists.
  EXPECT_EQ(busy.scalar("SELECT COUNT(*) FROM onec_pairing_codes WHERE station_id = ?1", busy.station_id), "1");
  // The other station has its own budget and is not slowed down.
  EXPECT_EQ(other.call_on(limited, "POST", "/partner/crm/1c/quick-start", code).status, 200);
}

// The 1C agent's exchange call with a key as its bearer token.
Reply agent_exchange(const Partner& p, const std::string& key, const json& body = json::object()) {
  // Uses the partner's client but the 1C key as bearer instead of the partner's token; the default
  // body posts an empty object.
  return p.client.send("POST", "/onec/exchange", body.dump(), {"Authorization: Bearer " + key, "Content-Type: application/json"});
}

// Reads raw bytes; a file that cannot be opened gives an empty string.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ExternalCrm, TheOneCExchangeKeyIsShownOnceAndKeptOnlyAsItsHash) {
  Partner p;
  Partner other;
  Reply saved = p.call("PUT", "/partner/crm", {{"provider", "ONEC_ALFA_AUTO"}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  // The key is returned only by this save.
  const std::string key = saved.json()["oneCToken"];
  // The key must start with the station id and a dot; rfind at position 0 is a prefix check.
  ASSERT_EQ(key.rfind(p.station_id + ".", 0), 0u) << key;
  const std::string secret = key.substr(p.station_id.size() + 1);
  // The stored hash covers the whole key, prefix included.
  EXPECT_EQ(p.scalar("SELECT onec_key_hash FROM external_crm_connections WHERE station_id = ?1", p.station_id),
            core::sha256_hex(key));
  Reply read = p.call("GET", "/partner/crm");
  EXPECT_EQ(read.body.find(secret), std::string::npos) << read.body;
  EXPECT_FALSE(read.json().contains("oneCToken"));
  // The raw database file and its write-ahead log must not hold the secret part anywhere.
  for (const char* file : {"crm.sqlite", "crm.sqlite-wal"}) {
    EXPECT_EQ(file_text(p.world.dir() / file).find(secret), std::string::npos) << file;
  }

  std::string queued = p.request();
  ASSERT_EQ(p.offer(queued).status, 201);
  ASSERT_TRUE(p.accept(queued));
  std::string altered = key;
  // Flipping the last character between A and B always yields a different key.
  altered.back() = altered.back() == 'A' ? 'B' : 'A';
  struct Refused {
    const char* what;
    Reply reply;
  } refused[] = {
      {"altered key", agent_exchange(p, altered)},
      {"the key without its station", agent_exchange(p, secret)},
      {"the secret under another station", agent_exchange(p, other.station_id + "." + secret)},
      {"no key", p.client.send("POST", "/onec/exchange", "{}", {"Content-Type: application/json"})},
  };
  // All four requests were sent while the array was built; each must be refused with the same
  // error.
  for (const Refused& r : refused) {
    EXPECT_EQ(r.reply.status, 401) << r.what;
    EXPECT_EQ(r.reply.json()["error"], "ONEC_KEY_INVALID") << r.what;
  }
  // Refused calls leave the queued hand-over untouched.
  EXPECT_EQ(p.call("GET", "/partner/crm").json()["exports"][0]["status"], "QUEUED");

  // The first valid exchange reports seven slots and receives the one queued hand-over.
  Reply first = agent_exchange(p, key, {{"slotCount", 7}});
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.json()["provider"], "ONEC_ALFA_AUTO");
  ASSERT_EQ(first.json()["handOvers"].size(), 1u);
  EXPECT_EQ(first.json()["handOvers"][0]["requestId"], queued);
  EXPECT_EQ(agent_exchange(p, key).json()["handOvers"].size(), 0u);  // received once
  json status = p.call("GET", "/partner/crm/1c/status").json();
  EXPECT_EQ(status["agentOnline"], true);
  EXPECT_EQ(status["connectionStatus"], "CONFIGURED");
  EXPECT_EQ(status["crmSlotCount"], 7);
  // Once the agent has taken it, the export counts as confirmed.
  EXPECT_EQ(p.call("GET", "/partner/crm").json()["exports"][0]["status"], "CONFIRMED");

  // A new save issues a new key and retires the old one; so does redeeming a pairing code.
  const std::string renewed = p.call("PUT", "/partner/crm", {{"provider", "ONEC_ALFA_AUTO"}}).json()["oneCToken"];
  // The previous key is retired as soon as a new one is issued.
  EXPECT_EQ(agent_exchange(p, key).status, 401);
  EXPECT_EQ(agent_exchange(p, renewed).status, 200);
  std::string code = p.call("POST", "/partner/crm/1c/quick-start", {{"provider", "ONEC_ALFA_AUTO"}}).json()["code"];
  auto lease = p.world.db().lease();
  // Redeeming the pairing code issues a fresh exchange key with three slots and retires the
  // renewed one.
  auto paired = api::pair_onec_connector(*lease, code, 3, core::now_ms());
  ASSERT_TRUE(paired);
  EXPECT_EQ(agent_exchange(p, renewed).status, 401);
  EXPECT_EQ(agent_exchange(p, paired->exchange_key).status, 200);
  // Moving to STOCRM drops the 1C key.
  p.connect_stocrm("key" + core::new_uuid().substr(0, 8) + ".stocrm.local");
  // Switching to STOCRM leaves no 1C key in force.
  EXPECT_EQ(agent_exchange(p, paired->exchange_key).status, 401);
}

TEST(ExternalCrm, BuiltInBookingAndAnExternalCrmExcludeEachOther) {
  Partner p;
  // Weekdays 1 to 5, open from minute 540 to 1080 of the day, that is 9:00 to 18:00, in one-hour
  // slots for seven days ahead.
  json schedule = {{"enabled", true},   {"weekDays", {1, 2, 3, 4, 5}}, {"opensMinute", 540}, {"closesMinute", 1080},
                   {"stepMinutes", 60}, {"durationMin", 60},          {"horizonDays", 7}};
  ASSERT_EQ(p.call("PUT", "/partner/native-crm/settings", schedule).status, 200);
  const std::string tenant = "excl" + core::new_uuid().substr(0, 8) + ".stocrm.local";
  struct Attempt {
    const char* path;
    const char* method;
    json body;
  } attempts[] = {
      {"/partner/crm", "PUT", {{"provider", "STOCRM"}, {"tenantHost", tenant}, {"boardId", 2}, {"sid", "sid"}}},
      {"/partner/crm", "PUT", {{"provider", "ONEC_AUTOSERVICE"}}},
      {"/partner/crm/1c/quick-start", "POST", {{"provider", "ONEC_AUTOSERVICE"}, {"replace", true}}},
  };
  // Every way to connect an external CRM, including quick start, is refused while built-in booking
  // is on.
  for (const Attempt& a : attempts) {
    Reply refused = p.call(a.method, a.path, a.body);
    EXPECT_EQ(refused.status, 409) << a.path << " " << a.body.dump();
    EXPECT_EQ(refused.json()["error"], "DISABLE_NATIVE_CRM_FIRST") << a.path;
  }
  // Refused attempts write neither a connection nor a pairing code.
  EXPECT_EQ(p.scalar("SELECT COUNT(*) FROM external_crm_connections WHERE station_id = ?1", p.station_id), "0");
  EXPECT_EQ(p.scalar("SELECT COUNT(*) FROM onec_pairing_codes WHERE station_id = ?1", p.station_id), "0");
  EXPECT_EQ(p.call("GET", "/partner/native-crm").json()["externalBlocked"], false);

  // With built-in booking off, connecting STOCRM succeeds and built-in booking then reports itself
  // blocked by it.
  schedule["enabled"] = false;
  ASSERT_EQ(p.call("PUT", "/partner/native-crm/settings", schedule).status, 200);
  p.connect_stocrm(tenant);
  json snapshot = p.call("GET", "/partner/native-crm").json();
  EXPECT_EQ(snapshot["externalBlocked"], true);
  EXPECT_EQ(snapshot["externalProvider"], "STOCRM");
  schedule["enabled"] = true;
  // Turning built-in booking back on is refused while the external CRM stays connected.
  Reply blocked = p.call("PUT", "/partner/native-crm/settings", schedule);
  EXPECT_EQ(blocked.status, 409);
  EXPECT_EQ(blocked.json()["error"], "EXTERNAL_CRM_ACTIVE");

  // After disconnecting, built-in booking is no longer blocked and can be enabled again.
  ASSERT_EQ(p.call("DELETE", "/partner/crm").status, 200);
  EXPECT_EQ(p.call("GET", "/partner/native-crm").json()["externalBlocked"], false);
  EXPECT_EQ(p.call("PUT", "/partner/native-crm/settings", schedule).status, 200);
}

}  // namespace
}  // namespace crmapi::testing
