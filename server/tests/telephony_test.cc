/*
 * Drives the telephony webhook end to end through the test server. Each test builds a Station,
 * which creates its own owner and approved station directly in the database, logs in, rotates a
 * signing key, then posts signed events and reads back the call journal. The tests cover which
 * deliveries are accepted (signature, timestamp age, connection, enabled flag, rotation) and
 * deduplication under concurrent repeats. They also cover how calls are matched to leads and
 * customers, the journal's format and order, validation errors, and how the secret is shown and
 * stored. A Station's secret and connection_id change on every rotate, so deliveries are signed
 * with whatever the latest rotate returned.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <thread>

#include "api/telephony_signature.h"
#include "core/crypto.h"
#include "core/time.h"
#include "store/accounts.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// Prefix of the authenticated settings routes; deliveries go to /telephony/webhook/<connection id>
// instead and carry no bearer token.
const std::string kBase = "/partner/native-crm/telephony";

// A station of its own with a fresh webhook key.
struct Station {
  // The world is shared by all tests, so each Station makes its own owner and station to keep
  // journals apart.
  World& world = World::get();
  Client client = world.client();
  // station_id comes from the store, token from login, and connection_id and secret are replaced
  // by every rotate.
  std::string station_id;
  std::string token;
  std::string connection_id;
  std::string secret;

  Station() {
    // The number is +7999 followed by 1000000 plus a random value below 8999999, so always seven
    // digits, which keeps owners of different Stations apart in the usual case.
    seed::Credential owner{"+7999" + std::to_string(1000000 + core::random_below(8999999)), core::new_password(),
                           "Владелец", ""};
    {
      // The lease lives only in this block, so it is handed back before login and rotate go
      // through the server.
      auto lease = world.db().lease();
      EXPECT_TRUE(store::create_user(*lease, {owner.phone, owner.name, "SERVICE", owner.password}));
      auto station = store::create_station(*lease, owner.phone, "Сервис с АТС", "APPROVED");
      EXPECT_TRUE(station);
      station_id = *station;
    }
    token = world.login(owner);
    // Without this first rotate, secret and connection_id stay empty.
    rotate();
  }

  // A null body is sent as an empty string rather than the text null; every call carries the
  // owner's bearer token.
  Reply call(const std::string& method, const std::string& path, const json& body = nullptr) const {
    return client.send(method, path, body.is_null() ? std::string() : body.dump(),
                       {"Authorization: Bearer " + token, "Content-Type: application/json"});
  }
  void rotate() {
    Reply reply = call("POST", kBase + "/rotate", json::object());
    ASSERT_EQ(reply.status, 200) << reply.body;
    secret = reply.json()["signingSecret"];
    std::string endpoint = reply.json()["endpoint"];
    // The connection id is whatever follows the last slash of the endpoint URL.
    connection_id = endpoint.substr(endpoint.rfind('/') + 1);
  }
  // Each call draws a new eventId, so two events from this helper never count as repeats; only
  // resending one dumped body does.
  static json event(const std::string& phone, const std::string& outcome = "MISSED") {
    return {{"eventId", "call-" + core::new_uuid()}, {"direction", "INBOUND"}, {"outcome", outcome},
            {"phone", phone},  {"occurredAt", "2026-10-17T12:00:00+03:00"}, {"durationSeconds", 0}};
  }
  // The signature covers secret, timestamp and the exact body bytes; skew_seconds moves the
  // timestamp (negative is in the past) and a non-empty to replaces the connection id.
  Reply deliver(const std::string& body, const std::string& signing_secret, std::int64_t skew_seconds = 0,
                const std::string& to = {}) const {
    std::string ts = std::to_string(core::now_ms() / 1000 + skew_seconds);
    return client.send("POST", "/telephony/webhook/" + (to.empty() ? connection_id : to), body,
                       {"Content-Type: application/json", "x-kalderovin-timestamp: " + ts,
                        "x-kalderovin-signature: " + api::telephony::sign(signing_secret, ts, body)});
  }
  json journal() const {
    Reply reply = call("GET", kBase + "/calls");
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json()["calls"];
  }
};

TEST(TelephonyWebhook, SignatureTimestampAndReceptionDecideAcceptance) {
  Station s;
  std::string old_secret = s.secret;
  // A null error means only the status is checked.
  struct Case {
    const char* what;
    std::function<Reply(const std::string& body)> send;
    long status;
    const char* error;
  };
  const std::string body = Station::event("+79990001111").dump();
  auto tampered = [](std::string text) {
    // find returns the index of the '+', so that character becomes a space while the signature
    // below is still made over the untouched body.
    text[text.find("+7999")] = ' ';  // one byte of the phone
    return text;
  };
  // One timestamp serves all hand-built requests; the loop runs within seconds, far inside the
  // accepted age.
  std::string ts_now = std::to_string(core::now_ms() / 1000);
  std::vector<Case> before_rotation = {
      {"right", [&](const std::string& b) { return s.deliver(b, s.secret); }, 200, nullptr},
      {"wrong secret", [&](const std::string& b) { return s.deliver(b, s.secret + "0"); }, 401, "BAD_SIGNATURE"},
      {"one body byte changed",
       [&](const std::string& b) {
         return s.client.send("POST", "/telephony/webhook/" + s.connection_id, tampered(b),
                              {"Content-Type: application/json", "x-kalderovin-timestamp: " + ts_now,
                               "x-kalderovin-signature: " + api::telephony::sign(s.secret, ts_now, b)});
       },
       401, "BAD_SIGNATURE"},
      {"301 s old", [&](const std::string& b) { return s.deliver(b, s.secret, -301); }, 401, "STALE_TIMESTAMP"},
      // The server reads its clock a moment after the test: a second may tick over in between, which
      // only ages a timestamp, so the cases near the bound leave a second or two to spare.
      {"302 s ahead", [&](const std::string& b) { return s.deliver(b, s.secret, 302); }, 401, "STALE_TIMESTAMP"},
      {"298 s old", [&](const std::string& b) { return s.deliver(b, s.secret, -298); }, 200, nullptr},
      {"signature header missing",
       [&](const std::string& b) {
         return s.client.send("POST", "/telephony/webhook/" + s.connection_id, b,
                              {"Content-Type: application/json", "x-kalderovin-timestamp: " + ts_now});
       },
       401, "BAD_SIGNATURE"},
      {"timestamp header missing",
       [&](const std::string& b) {
         return s.client.send("POST", "/telephony/webhook/" + s.connection_id, b,
                              {"Content-Type: application/json",
                               "x-kalderovin-signature: " + api::telephony::sign(s.secret, ts_now, b)});
       },
       401, "BAD_SIGNATURE"},
      {"unknown connection",
       [&](const std::string& b) { return s.deliver(b, s.secret, 0, "00000000-0000-4000-8000-000000000000"); }, 404,
       "WEBHOOK_NOT_FOUND"},
  };
  for (const Case& c : before_rotation) {
    // A fresh eventId per case, so the accepted cases are not taken as repeats of each other.
    std::string fresh = Station::event("+79990001111").dump();
    Reply reply = c.send(fresh);
    EXPECT_EQ(reply.status, c.status) << c.what << " " << reply.body;
    if (c.error) {
      EXPECT_EQ(reply.json()["error"], c.error) << c.what;
    }
    // No reply, accepted or rejected, may echo the signing secret.
    EXPECT_EQ(reply.body.find(s.secret), std::string::npos) << c.what;
  }
  EXPECT_EQ(s.journal().size(), 2u);  // "right" and "298 s old"

  // After rotating, the old key no longer signs while the new one does, bringing the journal to
  // three calls.
  s.rotate();
  Reply with_old = s.deliver(Station::event("+79990001111").dump(), old_secret);
  EXPECT_EQ(with_old.status, 401);
  EXPECT_EQ(with_old.json()["error"], "BAD_SIGNATURE");
  EXPECT_EQ(s.deliver(Station::event("+79990001111").dump(), s.secret).status, 200);

  // A disabled connection refuses even a correctly signed event, and the journal staying at three
  // shows it was not stored.
  ASSERT_EQ(s.call("PATCH", kBase, {{"enabled", false}}).status, 200);
  Reply off = s.deliver(Station::event("+79990001111").dump(), s.secret);
  EXPECT_EQ(off.status, 403);
  EXPECT_EQ(off.json()["error"], "WEBHOOK_DISABLED");
  EXPECT_EQ(s.journal().size(), 3u);
}

TEST(TelephonyWebhook, ConcurrentRepeatsOfOneEventGiveOneCall) {
  Station s;
  std::string body = Station::event("+79990002222").dump();
  std::vector<long> statuses(6);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    // Each thread writes only its own slot, so statuses needs no lock; the body, and with it the
    // eventId, is shared by all six.
    threads.emplace_back([&, i] { statuses[i] = s.deliver(body, s.secret).status; });
  }
  for (auto& t : threads) t.join();
  // Every repeat answers 200, including the ones that lost the race.
  for (long status : statuses) EXPECT_EQ(status, 200);
  // A seventh delivery after the threads finish is reported as a duplicate.
  EXPECT_EQ(s.deliver(body, s.secret).json()["duplicate"], true);
  json calls = s.journal();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["outcome"], "MISSED");
  // Exactly one lead exists for the station, so the repeats opened no extra leads either.
  EXPECT_EQ(scalar_text(s.world.db(), "SELECT COUNT(*) FROM leads WHERE station_id = ?1", s.station_id), "1");
}

TEST(TelephonyWebhook, CallsJoinTheOpenLeadOrOpenOneForTheCustomer) {
  Station s;
  Reply customer = s.call("POST", "/partner/native-crm/customers", {{"name", "Пётр Звонарёв"}, {"phone", "+79990003333"}});
  ASSERT_EQ(customer.status, 201) << customer.body;
  // The customer id is read from a wrapped customer object or from the top level, whichever the
  // reply has.
  std::string customer_id = customer.json().contains("customer") ? customer.json()["customer"]["id"] : customer.json()["id"];

  // The formatted number must normalise to +79990003333, since the journal groups it with the next
  // call under that phone.
  ASSERT_EQ(s.deliver(Station::event("+7 (999) 000-33-33").dump(), s.secret).status, 200);
  ASSERT_EQ(s.deliver(Station::event("+79990003333", "ANSWERED").dump(), s.secret).status, 200);
  ASSERT_EQ(s.deliver(Station::event("+79990004444").dump(), s.secret).status, 200);
  json calls = s.journal();
  ASSERT_EQ(calls.size(), 3u);
  std::map<std::string, std::set<std::string>> leads_by_phone;
  // One lead id per phone means all calls of that phone share a lead.
  for (const json& c : calls) leads_by_phone[c["lead"]["phone"]].insert(c["lead"]["id"]);
  ASSERT_EQ(leads_by_phone["+79990003333"].size(), 1u);  // both calls of the customer in one lead
  EXPECT_EQ(leads_by_phone["+79990004444"].size(), 1u);
  for (const json& c : calls) {
    if (c["lead"]["phone"] == "+79990003333") {
      EXPECT_EQ(c["lead"]["customerId"], customer_id);
      EXPECT_EQ(c["lead"]["name"], "Пётр Звонарёв");
    } else {
      // The unknown number's lead is opened without a customer.
      EXPECT_TRUE(c["lead"]["customerId"].is_null());
    }
  }
  // The missed calls reach the leads board; a closed lead makes the next call open a new one.
  Reply board = s.call("GET", "/partner/native-crm/leads/board");
  ASSERT_EQ(board.status, 200);
  std::set<std::string> missed;
  const json board_body = board.json();
  for (const json& m : board_body["missedCalls"]) missed.insert(m["phone"]);
  EXPECT_TRUE(missed.count("+79990004444"));
  std::string lead = *leads_by_phone["+79990004444"].begin();
  // Marking the lead LOST leaves this phone with no open lead, so the next call must open a second
  // one.
  ASSERT_EQ(s.call("PATCH", "/partner/native-crm/leads/" + lead, {{"stage", "LOST"}, {"lostReason", "Не дозвонились"}}).status, 200);
  ASSERT_EQ(s.deliver(Station::event("+79990004444").dump(), s.secret).status, 200);
  std::set<std::string> leads;
  for (const json& c : s.journal()) {
    if (c["lead"]["phone"] == "+79990004444") leads.insert(c["lead"]["id"]);
  }
  EXPECT_EQ(leads.size(), 2u);
}

TEST(TelephonyWebhook, ACallJoinsTheNewestOpenLeadOfItsPhone) {
  Station s;
  const std::string phone = "+79990006666";
  // Created in this order, then dated so that the newest open one is neither the first nor the last made.
  std::map<std::string, std::string> ids;
  for (const char* name : {"Старшая", "Новейшая открытая", "Средняя", "Выигранная"}) {
    Reply lead = s.call("POST", "/partner/native-crm/leads", {{"name", name}, {"phone", phone}, {"subject", "Звонок"}});
    ASSERT_EQ(lead.status, 201) << lead.body;
    ids[name] = lead.json()["id"];
  }
  // Writes created_at and stage straight to the database, so the dates do not follow the order of
  // creation.
  auto date = [&](const std::string& name, std::int64_t created_at, const char* stage) {
    auto lease = s.world.db().lease();
    lease->prepare("UPDATE leads SET created_at = ?2, stage = ?3 WHERE id = ?1")
        .bind(1, ids[name]).bind(2, created_at).bind(3, stage).run();
  };
  // Open leads at 1000, 3000 and 2000 and a WON one at 4000: the newest lead is closed, so the
  // call must join the one at 3000.
  date("Старшая", 1'000, "NEW");
  date("Новейшая открытая", 3'000, "NEW");
  date("Средняя", 2'000, "NEW");
  date("Выигранная", 4'000, "WON");

  ASSERT_EQ(s.deliver(Station::event(phone).dump(), s.secret).status, 200);
  json calls = s.journal();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["lead"]["id"], ids["Новейшая открытая"]);
}

TEST(TelephonyWebhook, TheJournalCarriesEachCallWithItsLeadNewestFirst) {
  Station s;
  json answered = Station::event("+79990005555", "ANSWERED");
  answered["durationSeconds"] = 61;
  answered["notes"] = "Уточнил \"время\" записи";
  answered["recordingReference"] = "pbx/rec/1";
  // A UTC time; the journal shows it as 12:15 at +03:00 with milliseconds.
  answered["occurredAt"] = "2026-10-17T09:15:00Z";
  json missed = Station::event("+79990005555");
  // An event without durationSeconds is still accepted and later shows null.
  missed.erase("durationSeconds");
  ASSERT_EQ(s.deliver(answered.dump(), s.secret).status, 200);
  // Delivered second but occurred earlier, so it comes last in the newest-first journal.
  ASSERT_EQ(s.deliver(missed.dump(), s.secret).status, 200);

  json calls = s.journal();
  ASSERT_EQ(calls.size(), 2u);
  for (json& c : calls) {
    EXPECT_FALSE(c["id"].get<std::string>().empty());
    EXPECT_FALSE(c["lead"]["id"].get<std::string>().empty());
    // Ids are random, so they are checked for presence and removed before comparing whole objects.
    c.erase("id");
    c["lead"].erase("id");
  }
  // A lead opened for an unknown number is named after its phone and has no car, customer or
  // appointment.
  json lead = {{"name", "+79990005555"}, {"phone", "+79990005555"}, {"carLabel", nullptr},
               {"customerId", nullptr}, {"appointmentId", nullptr}};
  // The recording reference itself is never returned, only whether one exists; notes keep their
  // quotes.
  EXPECT_EQ(calls[0], json({{"occurredAt", "2026-10-17T12:15:00.000+03:00"}, {"direction", "INBOUND"},
                            {"outcome", "ANSWERED"}, {"durationSeconds", 61}, {"notes", "Уточнил \"время\" записи"},
                            {"hasRecordingReference", true}, {"lead", lead}}));
  EXPECT_EQ(calls[1], json({{"occurredAt", "2026-10-17T12:00:00.000+03:00"}, {"direction", "INBOUND"},
                            {"outcome", "MISSED"}, {"durationSeconds", nullptr}, {"notes", nullptr},
                            {"hasRecordingReference", false}, {"lead", lead}}));
}

TEST(TelephonyWebhook, BadEventsNameTheirFieldAndAddNothing) {
  Station s;
  struct Case {
    const char* field;
    json value;
  } cases[] = {
      {"eventId", ""},          {"direction", "SIDEWAYS"}, {"outcome", "HUNG"},          {"phone", "не телефон"},
      {"occurredAt", "вчера"},  {"occurredAt", "2026-10-17T12:00:00"},                    {"durationSeconds", -1},
      {"durationSeconds", "5"},
  };
  for (const Case& c : cases) {
    json event = Station::event("+79990005555");
    // One field is spoiled per delivery, so the field named in the error pins down the case; a
    // time without an offset and a number sent as text are both refused.
    event[c.field] = c.value;
    Reply reply = s.deliver(event.dump(), s.secret);
    EXPECT_EQ(reply.status, 400) << c.field << " " << c.value;
    EXPECT_EQ(reply.json()["error"], "INVALID_EVENT");
    EXPECT_EQ(reply.json()["field"], c.field);
  }
  // A truncated JSON body names body as the field.
  Reply not_json = s.deliver("[1,2", s.secret);
  EXPECT_EQ(not_json.json()["field"], "body");
  // None of the rejected events reached the journal.
  EXPECT_TRUE(s.journal().empty());
}

TEST(Telephony, SecretIsShownOnceAndStoredSealed) {
  Station s;
  Reply state = s.call("GET", kBase);
  ASSERT_EQ(state.status, 200);
  EXPECT_EQ(state.json()["connected"], true);
  EXPECT_EQ(state.json()["enabled"], true);
  // The state shows the connection but never the secret, neither as a field nor anywhere in the
  // body.
  EXPECT_FALSE(state.json().contains("signingSecret"));
  EXPECT_EQ(state.body.find(s.secret), std::string::npos);
  // 19 is the length of "/telephony/webhook/", so the match must sit at the very end of the
  // endpoint.
  EXPECT_EQ(state.json()["endpoint"].get<std::string>().find("/telephony/webhook/" + s.connection_id),
            state.json()["endpoint"].get<std::string>().size() - s.connection_id.size() - 19);
  std::string stored =
      scalar_text(s.world.db(), "SELECT secret_sealed FROM telephony_connections WHERE station_id = ?1", s.station_id);
  // The sealed column must not contain the plaintext secret.
  EXPECT_EQ(stored.find(s.secret), std::string::npos);
  // enabled must be a boolean; a string is refused.
  Reply none = s.call("PATCH", kBase, {{"enabled", "yes"}});
  EXPECT_EQ(none.status, 400);
}

TEST(Telephony, ANewKeyIsIssuedWithOrWithoutAnEmptyBodyButNotWithABadOne) {
  Station s;
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::string> headers;
    long status;
  } cases[] = {
      {"no body, as the settings screen sends it", "", {}, 200},
      {"an empty object, as the telephony screen sends it", "{}", {"Content-Type: application/json"}, 200},
      {"a body that is no JSON", "{not json", {"Content-Type: application/json"}, 400},
  };
  for (const Case& c : cases) {
    // The sealed value is read before and after each rotate to tell whether the key changed.
    std::string before = scalar_text(s.world.db(), "SELECT secret_sealed FROM telephony_connections WHERE station_id = ?1", s.station_id);
    std::vector<std::string> headers = c.headers;
    headers.push_back("Authorization: Bearer " + s.token);
    Reply reply = s.client.send("POST", kBase + "/rotate", c.body, headers);
    EXPECT_EQ(reply.status, c.status) << c.what << " " << reply.body;
    std::string after = scalar_text(s.world.db(), "SELECT secret_sealed FROM telephony_connections WHERE station_id = ?1", s.station_id);
    if (c.status == 200) {
      EXPECT_FALSE(reply.json()["signingSecret"].get<std::string>().empty()) << c.what;
      // A successful rotate returns a non-empty secret and reseals the stored key.
      EXPECT_NE(before, after) << c.what;
    } else {
      // A rejected body leaves the stored key as it was.
      EXPECT_EQ(before, after) << c.what;
    }
  }
}

}  // namespace
}  // namespace crmapi::testing
