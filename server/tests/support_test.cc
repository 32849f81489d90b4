/*
 * Tests the support desk: its administrator-only HTTP routes for threads and settings, the link
 * rule for greeting buttons, and one-use realtime tickets. It also covers the Socket.IO namespace
 * that guests and administrators join, and the per-writer and per-address message budgets. HTTP
 * tests run against the shared World, so tests that change the greeting settings put the default
 * back at their end. Threads are seeded through add_user_message under a database lease, each with
 * a fresh guest key hash, so each seed makes a new guest. Realtime tests feed frames by hand
 * through RealtimeFixture peers and read back what was recorded.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "api/support_desk.h"
#include "api/support_realtime.h"
#include "api/support_threads.h"
#include "core/crypto.h"
#include "http/socketio.h"
#include "tests/cluster_fixture.h"
#include "tests/support_realtime_fixture.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;
namespace support = api::support;

// The Authorization header is left out for an empty token, which is how the routes are called
// without logging in.
std::vector<std::string> bearer(const std::string& token) {
  std::vector<std::string> headers = {"Content-Type: application/json"};
  if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
  return headers;
}

// A null body is sent as an empty string rather than the JSON text null; each call uses a new
// client from the world.
Reply call(const World& world, const std::string& method, const std::string& path, const std::string& token,
           const json& body = nullptr) {
  return world.client().send(method, path, body.is_null() ? std::string() : body.dump(), bearer(token));
}

// A guest thread of its own for one test, with its first message (and so the greeting).
std::string guest_thread(World& world, const std::string& first_text) {
  // The key hash comes from a fresh session token, so each call is a new guest, and
  // add_user_message opens a new thread whose id it returns.
  support::Writer writer;
  writer.guest_key_hash = core::sha256_hex(core::new_session_token());
  writer.name = "Гость теста";
  auto lease = world.db().lease();
  return support::add_user_message(*lease, writer, first_text);
}

json find_thread(const json& list, const std::string& id) {
  for (const json& thread : list) {
    if (thread["id"] == id) return thread;
  }
  return nullptr;
}

TEST(SupportDesk, EveryRouteIsForAdministratorsOnly) {
  World& world = World::get();
  std::string thread = guest_thread(world, "Проверка доступа");
  struct Caller {
    const char* who;
    std::string token;
    long status;
    const char* error;
  };
  // Each route is tried by each caller in this order. The admin comes last, so read, reply and
  // close only take effect after every refusal, and close leaves the thread closed.
  std::vector<Caller> callers = {{"nobody", "", 401, "NOT_AUTHENTICATED"},
                                 {"owner", world.login(world.demo().owner), 403, "ADMIN_ONLY"},
                                 {"employee", world.login(world.demo().employees[1]), 403, "ADMIN_ONLY"},
                                 {"admin", world.login(world.demo().admin), 200, nullptr}};
  struct Route {
    const char* method;
    std::string path;
    json body;
  };
  // When the admin makes the settings PUT, it changes the shared greeting, hence the restore
  // below.
  std::vector<Route> routes = {
      {"GET", "/admin/support/threads", nullptr},
      {"POST", "/admin/support/threads/" + thread + "/read", json::object()},
      {"POST", "/admin/support/threads/" + thread + "/reply", {{"text", "Ответ"}}},
      {"POST", "/admin/support/threads/" + thread + "/close", json::object()},
      {"GET", "/admin/support/settings", nullptr},
      {"PUT", "/admin/support/settings", {{"firstMessage", "Здравствуйте!"}, {"buttonLabel", ""}, {"buttonUrl", ""}}},
      {"POST", "/admin/support/realtime-ticket", json::object()},
  };
  for (const Route& route : routes) {
    for (const Caller& caller : callers) {
      Reply reply = call(world, route.method, route.path, caller.token, route.body);
      EXPECT_EQ(reply.status, caller.status) << route.method << " " << route.path << " as " << caller.who << ": "
                                             << reply.body;
      if (caller.error) {
        EXPECT_EQ(reply.json()["error"], caller.error) << route.path << " as " << caller.who;
      }
    }
  }
  // Put the greeting back for the other tests.
  call(world, "PUT", "/admin/support/settings", world.login(world.demo().admin),
       {{"firstMessage", support::kDefaultGreeting}, {"buttonLabel", ""}, {"buttonUrl", ""}});
}

TEST(SupportDesk, ThreadsComeNewestFirstInTheDeskShape) {
  World& world = World::get();
  std::string older = guest_thread(world, "Старое обращение");
  std::string newer = guest_thread(world, "Новое обращение");
  {
    // A minute back, so that the answer below is the later change whatever the clock's resolution.
    auto lease = world.db().lease();
    lease->prepare("UPDATE support_threads SET updated_at = updated_at - 60000 WHERE id = ?1").bind(1, newer).run();
  }
  std::string admin = world.login(world.demo().admin);
  // Replying to the older thread makes it the most recently changed of the two.
  ASSERT_EQ(call(world, "POST", "/admin/support/threads/" + older + "/reply", admin, {{"text", "Отвечаем"}}).status,
            200);

  json list = call(world, "GET", "/admin/support/threads", admin).json();
  ASSERT_TRUE(list.is_array());
  // updatedAt values are compared as strings; with the list newest first, each entry is at least
  // as late as the next.
  for (std::size_t i = 1; i < list.size(); ++i) {
    EXPECT_GE(list[i - 1]["updatedAt"].get<std::string>(), list[i]["updatedAt"].get<std::string>());
  }
  // Returns list.size() for an id not in the list, which sorts a missing thread last.
  auto position = [&](const std::string& id) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i]["id"] == id) return i;
    }
    return list.size();
  };
  EXPECT_LT(position(older), position(newer)) << "the answered thread changed last";
  json thread = find_thread(list, newer);
  EXPECT_EQ(thread["userName"], "Гость теста");
  // The avatar is the first letter of the guest's name.
  EXPECT_EQ(thread["avatar"], "Г");
  EXPECT_EQ(thread["status"], "open");
  EXPECT_EQ(thread["unreadByAdmin"], 1);
  // A guest has no phone or email; both come back as empty strings, not null.
  EXPECT_EQ(thread["userPhone"], "");
  EXPECT_EQ(thread["userEmail"], "");
  // One user message plus the automatic greeting after it.
  ASSERT_EQ(thread["messages"].size(), 2U);
  EXPECT_EQ(thread["messages"][0]["author"], "user");
  EXPECT_EQ(thread["messages"][0]["text"], "Новое обращение");
  EXPECT_EQ(thread["messages"][1]["author"], "admin") << "the greeting follows the first message";
  // Times are written with a +03:00 offset.
  EXPECT_TRUE(thread["messages"][1]["createdAt"].get<std::string>().ends_with("+03:00"));
}

TEST(SupportDesk, ReadReplyAndCloseChangeTheThreadAndUserMessagesReopenIt) {
  World& world = World::get();
  support::Writer writer;
  writer.guest_key_hash = core::sha256_hex(core::new_session_token());
  writer.name = "Ирина";
  std::string id;
  {
    auto lease = world.db().lease();
    id = support::add_user_message(*lease, writer, "Первый вопрос");
    // The second message from the same writer lands in the same thread.
    support::add_user_message(*lease, writer, "Второй вопрос");
  }
  std::string admin = world.login(world.demo().admin);
  std::string base = "/admin/support/threads/" + id;

  json read = call(world, "POST", base + "/read", admin, json::object()).json();
  // Marking read returns the thread with unreadByAdmin back at 0.
  EXPECT_EQ(read["unreadByAdmin"], 0);
  EXPECT_EQ(read["messages"].size(), 3U) << "one greeting for two user messages";

  // Surrounding spaces are trimmed from the stored reply, and an admin reply leaves the unread
  // count at 0.
  Reply replied = call(world, "POST", base + "/reply", admin, {{"text", "  Ответ администратора  "}});
  ASSERT_EQ(replied.status, 200) << replied.body;
  json thread = replied.json();
  EXPECT_EQ(thread["messages"].back()["author"], "admin");
  EXPECT_EQ(thread["messages"].back()["text"], "Ответ администратора");
  EXPECT_EQ(thread["unreadByAdmin"], 0);

  json closed = call(world, "POST", base + "/close", admin, json::object()).json();
  EXPECT_EQ(closed["status"], "closed");

  {
    auto lease = world.db().lease();
    // A new message from the same writer goes back into the closed thread, reopening it and
    // counting as unread.
    EXPECT_EQ(support::add_user_message(*lease, writer, "Ещё вопрос"), id);
  }
  json reopened = find_thread(call(world, "GET", "/admin/support/threads", admin).json(), id);
  EXPECT_EQ(reopened["status"], "open");
  EXPECT_EQ(reopened["unreadByAdmin"], 1);
  // Three earlier messages, the reply, and the new question.
  EXPECT_EQ(reopened["messages"].size(), 5U) << "no second greeting";

  struct Refusal {
    std::string path;
    json body;
    long status;
    const char* error;
  };
  // Unknown thread ids give 404 on every action; a reply text that is blank, not a string, or
  // missing gives 400.
  std::vector<Refusal> refusals = {
      {"/admin/support/threads/no-such-thread/read", json::object(), 404, "THREAD_NOT_FOUND"},
      {"/admin/support/threads/no-such-thread/close", json::object(), 404, "THREAD_NOT_FOUND"},
      {"/admin/support/threads/no-such-thread/reply", {{"text", "Ответ"}}, 404, "THREAD_NOT_FOUND"},
      {base + "/reply", {{"text", "   "}}, 400, "VALIDATION_ERROR"},
      {base + "/reply", {{"text", 5}}, 400, "VALIDATION_ERROR"},
      {base + "/reply", json::object(), 400, "VALIDATION_ERROR"},
  };
  for (const Refusal& refusal : refusals) {
    Reply reply = call(world, "POST", refusal.path, admin, refusal.body);
    EXPECT_EQ(reply.status, refusal.status) << refusal.path << " " << refusal.body;
    EXPECT_EQ(reply.json()["error"], refusal.error) << refusal.path << " " << refusal.body;
  }
}

TEST(SupportDesk, HostileTextsAreStoredAsTyped) {
  World& world = World::get();
  std::string id = guest_thread(world, "<script>alert('гость')</script>");
  std::string admin = world.login(world.demo().admin);
  // Markup, script links, SQL, entities, emoji and newlines must all come back byte for byte, both
  // in the reply's answer and in the listed thread.
  const std::vector<std::string> texts = {
      "<script>alert(1)</script>",
      "<img src=x onerror=\"alert(1)\">",
      "javascript:alert(document.cookie)",
      "'; DROP TABLE support_messages; --",
      "&lt;b&gt; \"кавычки\" & амперсанд",
      "Эмодзи 🔧 и\nперевод строки",
  };
  for (const std::string& text : texts) {
    Reply reply = call(world, "POST", "/admin/support/threads/" + id + "/reply", admin, {{"text", text}});
    ASSERT_EQ(reply.status, 200) << text << ": " << reply.body;
    EXPECT_EQ(reply.json()["messages"].back()["text"], text);
  }
  json thread = find_thread(call(world, "GET", "/admin/support/threads", admin).json(), id);
  EXPECT_EQ(thread["messages"][0]["text"], "<script>alert('гость')</script>");
  // The thread holds the guest's first message, the greeting, then each reply in order, hence the
  // offset of 2.
  ASSERT_EQ(thread["messages"].size(), texts.size() + 2);
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(thread["messages"][i + 2]["text"], texts[i]);
}

TEST(SupportDesk, ButtonLinksFollowTheLinkRule) {
  struct Case {
    const char* given;
    std::optional<std::string> kept;
  };
  // Each input with the link it is stored as, or nullopt when it is refused. Relative paths and
  // http(s) or www links are kept: the host is lowercased, https is added for www, and a root path
  // is added when there is none. Protocol-relative and backslash paths, script, data and ftp
  // schemes, bare domains, empty hosts and hosts with spaces are refused.
  const std::vector<Case> cases = {
      {"", ""},
      {"   ", ""},
      {"/services", "/services"},
      {" /stations?city=Москва ", "/stations?city=Москва"},
      {"www.Example.ru/price", "https://www.example.ru/price"},
      {"WWW.example.ru", "https://www.example.ru/"},
      {"HTTPS://Example.RU/Path", "https://example.ru/Path"},
      {"http://example.ru?a=1", "http://example.ru/?a=1"},
      {"//evil.example", std::nullopt},
      {"/\\evil.example", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"JavaScript://example.ru/%0aalert(1)", std::nullopt},
      {"data:text/html,<script>alert(1)</script>", std::nullopt},
      {"ftp://example.ru/file", std::nullopt},
      {"example.ru", std::nullopt},
      {"https://", std::nullopt},
      {"https://exa mple.ru", std::nullopt},
  };
  // safe_link is checked directly, then the same inputs go through the settings route.
  for (const Case& c : cases) EXPECT_EQ(support::safe_link(c.given), c.kept) << c.given;

  World& world = World::get();
  std::string admin = world.login(world.demo().admin);
  for (const Case& c : cases) {
    Reply saved = call(world, "PUT", "/admin/support/settings", admin,
                       {{"firstMessage", "Здравствуйте!"}, {"buttonLabel", "Кнопка"}, {"buttonUrl", c.given}});
    // A kept link is saved in its normalized form; a refused one is answered 400 BAD_LINK.
    if (c.kept) {
      ASSERT_EQ(saved.status, 200) << c.given << ": " << saved.body;
      EXPECT_EQ(call(world, "GET", "/admin/support/settings", admin).json()["buttonUrl"], *c.kept) << c.given;
    } else {
      EXPECT_EQ(saved.status, 400) << c.given;
      EXPECT_EQ(saved.json()["error"], "BAD_LINK") << c.given;
    }
  }

  std::string id = guest_thread(world, "Нужна ссылка");
  // An admin reply built as an action message is refused when its link breaks the rule.
  std::string unsafe = support::action_message("Смотрите", "Открыть", "javascript:alert(1)");
  Reply refused = call(world, "POST", "/admin/support/threads/" + id + "/reply", admin, {{"text", unsafe}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.json()["error"], "BAD_LINK");
  std::string broken = std::string(support::kActionMarker) + "{не JSON";
  Reply plain = call(world, "POST", "/admin/support/threads/" + id + "/reply", admin, {{"text", broken}});
  EXPECT_EQ(plain.status, 200) << "a marker without JSON is a plain message";

  // Restores the default greeting, since the loop left the last accepted settings in place.
  call(world, "PUT", "/admin/support/settings", admin,
       {{"firstMessage", support::kDefaultGreeting}, {"buttonLabel", ""}, {"buttonUrl", ""}});
}

TEST(SupportDesk, TheGreetingWithAButtonGoesOutAsAnActionMessage) {
  World& world = World::get();
  std::string admin = world.login(world.demo().admin);
  // A greeting with a button label and link goes out as an action message instead of plain text.
  ASSERT_EQ(call(world, "PUT", "/admin/support/settings", admin,
                 {{"firstMessage", "Привет!"}, {"buttonLabel", "Каталог"}, {"buttonUrl", "www.example.ru"}})
                .status,
            200);
  std::string id = guest_thread(world, "Здравствуйте");
  json thread = find_thread(call(world, "GET", "/admin/support/threads", admin).json(), id);
  // Index 1 is the greeting, right after the guest's first message.
  std::string text = thread["messages"][1]["text"];
  ASSERT_TRUE(text.starts_with(support::kActionMarker)) << text;
  json action = json::parse(text.substr(support::kActionMarker.size()));
  EXPECT_EQ(action, (json{{"text", "Привет!"}, {"buttonLabel", "Каталог"}, {"url", "https://www.example.ru/"}}));
  call(world, "PUT", "/admin/support/settings", admin,
       {{"firstMessage", support::kDefaultGreeting}, {"buttonLabel", ""}, {"buttonUrl", ""}});
}

// Tickets live in the database: one issued by one server opens the channel on another, once.
TEST(SupportTickets, AreOneUseAndExpireOnEveryServerOfTheDatabase) {
  // Two books over the two databases of a two-node cluster, each giving tickets a 60 s life.
  Cluster cluster(2);
  support::TicketBook book(cluster.db(0), std::chrono::seconds(60));
  support::TicketBook elsewhere(cluster.db(1), std::chrono::seconds(60));
  std::string ticket = book.issue("user-1");
  // An unknown ticket redeems to nothing; a real one redeems once, to its user id, on whichever
  // server asks first.
  EXPECT_EQ(elsewhere.redeem("not-a-ticket"), std::nullopt);
  EXPECT_EQ(elsewhere.redeem(ticket), "user-1");
  EXPECT_EQ(book.redeem(ticket), std::nullopt) << "spent on the other server";
  EXPECT_EQ(elsewhere.redeem(ticket), std::nullopt) << "spent";

  // With a zero life, a ticket has already expired when it is redeemed.
  support::TicketBook expired(cluster.db(0), std::chrono::seconds(0));
  EXPECT_EQ(expired.redeem(expired.issue("user-1")), std::nullopt);

  World& world = World::get();
  std::string admin = world.login(world.demo().admin);
  // Over HTTP, each request issues a new ticket of at least 32 characters with a 60 s life.
  Reply first = call(world, "POST", "/admin/support/realtime-ticket", admin, json::object());
  Reply second = call(world, "POST", "/admin/support/realtime-ticket", admin, json::object());
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.json()["expiresInSeconds"], 60);
  EXPECT_NE(first.json()["ticket"], second.json()["ticket"]);
  EXPECT_GE(first.json()["ticket"].get<std::string>().size(), 32U);
}

TEST(SupportRealtime, SpeaksTheHandshakeAndRefusesBadTicketsAndNamespaces) {
  RealtimeFixture fixture;
  auto peer = fixture.connect();
  // The engine's open packet, type 0, carries the session id, no transport upgrades, and the ping
  // interval and timeout in milliseconds.
  auto open = peer.link->take();
  ASSERT_EQ(open.size(), 1U);
  ASSERT_EQ(open[0].front(), '0');
  json info = json::parse(open[0].substr(1));
  EXPECT_TRUE(info["sid"].is_string());
  EXPECT_EQ(info["upgrades"], json::array());
  EXPECT_EQ(info["pingInterval"], 25000);
  EXPECT_EQ(info["pingTimeout"], 20000);

  struct Case {
    std::string frame;
    std::string answer_prefix;
  };
  std::string ticket = fixture.desk->tickets.issue("no-such-admin");
  std::string owner_id = scalar_text(fixture.db, "SELECT id FROM users WHERE phone = ?1",
                                     World::get().demo().owner.phone);
  std::string owner_ticket = fixture.desk->tickets.issue(owner_id);
  // Each frame gets exactly one answer. An unknown namespace, and tickets that are made up, name a
  // missing user, or name a non-administrator, all get a connect error (44). Connecting without a
  // ticket is accepted (40) as a guest, and a probe ping gets its probe pong.
  const std::vector<Case> cases = {
      {"40/other,", "44/other,{\"message\":\"Invalid namespace\"}"},
      {"40/support,{\"ticket\":\"made-up\"}", "44/support,{\"message\":\"TICKET_INVALID\"}"},
      {"40/support,{\"ticket\":\"" + ticket + "\"}", "44/support,{\"message\":\"TICKET_INVALID\"}"},
      {"40/support,{\"ticket\":\"" + owner_ticket + "\"}", "44/support,{\"message\":\"TICKET_INVALID\"}"},
      {"40/support,", "40/support,{\"sid\":"},
      {"2probe", "3probe"},
  };
  for (const Case& c : cases) {
    peer.engine->receive(c.frame);
    auto frames = peer.link->take();
    ASSERT_EQ(frames.size(), 1U) << c.frame;
    EXPECT_TRUE(frames[0].starts_with(c.answer_prefix)) << c.frame << " -> " << frames[0];
  }

  // A server ping (2) stays unanswered until the client's pong (3) arrives.
  peer.engine->ping();
  EXPECT_EQ(peer.link->take(), std::vector<std::string>{"2"});
  EXPECT_FALSE(peer.engine->answered());
  peer.engine->receive("3");
  EXPECT_TRUE(peer.engine->answered());

  peer.engine->receive("42/support,not json");
  EXPECT_TRUE(peer.link->closed()) << "a malformed packet ends the connection";
  // Reports the transport as closed to the engine, as each realtime test does for its peers at the
  // end.
  peer.engine->closed();
}

TEST(SupportRealtime, AdminsHearEveryChangeAndGuestsOnlyTheirOwnThread) {
  RealtimeFixture fixture;
  auto [admin, initial] = fixture.admin();
  ASSERT_TRUE(initial.is_array());

  auto first = fixture.connect();
  auto second = fixture.connect();
  for (auto* guest : {&first, &second}) {
    // Before joining, a guest's join-admin is answered with nothing, and a message is answered
    // with NOT_JOINED.
    auto frames = guest->exchange(*fixture.desk, {"40/support,", "42/support,[\"support:join-admin\",{}]",
                                                  message_frame("до входа")});
    EXPECT_TRUE(last_event(frames, "support:threads").is_discarded()) << "a guest's join-admin gets nothing";
    EXPECT_EQ(last_event(frames, "support:error"), (json{{"error", "NOT_JOINED"}}));
  }
  auto first_joined = first.exchange(*fixture.desk, {"42/support,[\"support:join\",{\"name\":\"Анна\"}]"});
  // Joining gives the guest a key for later sessions; with no message yet, its thread is null.
  std::string first_key = last_event(first_joined, "support:session")["guestKey"];
  EXPECT_TRUE(last_event(first_joined, "support:thread").is_null());
  second.exchange(*fixture.desk, {"42/support,[\"support:join\",{}]"});

  // The guest's message comes back to it as its thread. Another guest hears nothing, and
  // administrators get only that thread as a change event, not the whole list.
  json mine = last_event(first.exchange(*fixture.desk, {message_frame("<b>Вопрос</b>")}), "support:thread");
  ASSERT_TRUE(mine.is_object());
  EXPECT_EQ(mine["userName"], "Анна");
  EXPECT_EQ(mine["messages"][0]["text"], "<b>Вопрос</b>");
  EXPECT_TRUE(second.link->take().empty()) << "another guest hears nothing of it";
  auto heard = admin.link->take();
  EXPECT_TRUE(events(heard, "support:threads").empty()) << "a change does not resend the complete list";
  ASSERT_EQ(events(heard, "support:thread-changed"), std::vector<json>{mine}) << "the changed thread, as its writer sees it";
  EXPECT_EQ(mine["unreadByAdmin"], 1);

  // The same guest comes back on a new connection with its key and finds its thread.
  first.engine->closed();
  auto again = fixture.connect();
  // The key, not the name, ties the new socket to the existing thread.
  auto rejoined = again.exchange(
      *fixture.desk, {"40/support,", "42/support,[\"support:join\",{\"guestKey\":\"" + first_key + "\"}]"});
  EXPECT_EQ(last_event(rejoined, "support:session")["guestKey"], first_key);
  EXPECT_EQ(last_event(rejoined, "support:thread")["id"], mine["id"]);

  // A message carrying an action with a forbidden link is refused and not broadcast.
  auto refused = again.exchange(
      *fixture.desk, {message_frame(support::action_message("Смотрите", "Сайт", "javascript:alert(1)"))});
  EXPECT_EQ(last_event(refused, "support:error"), (json{{"error", "BAD_LINK"}}));
  EXPECT_TRUE(admin.link->take().empty()) << "a refused message changes nothing";

  for (auto* peer : {&admin, &second, &again}) peer->engine->closed();
}

TEST(SupportRealtime, AnAdministratorJoiningAfterChangesGetsTheCurrentList) {
  RealtimeFixture fixture;
  // The early administrator's list is the baseline for the thread count checked below.
  auto [early, before] = fixture.admin();
  auto guest = fixture.guest("10.1.0.1", "Борис");
  guest.exchange(*fixture.desk, {message_frame("Первый вопрос")});
  // The early admin learns of the new thread from its change event.
  json thread = last_event(early.link->take(), "support:thread-changed");
  ASSERT_TRUE(thread.is_object());
  const std::string id = thread["id"];

  // Joins before and after further changes each see the list as it stands then.
  auto [middle, list_after_first] = fixture.admin();
  // A later join gets the full list with one more thread, shown exactly as the change event showed
  // it.
  ASSERT_EQ(list_after_first.size(), before.size() + 1);
  EXPECT_EQ(find_thread(list_after_first, id), thread);

  guest.exchange(*fixture.desk, {message_frame("Второй вопрос")});
  {
    // The thread is marked read in the database, outside the desk, so the change is published to
    // the feed by hand.
    auto lease = fixture.db.lease();
    ASSERT_TRUE(support::mark_read(*lease, id));
  }
  fixture.desk->feed.publish(id);
  auto [late, list_after_read] = fixture.admin();
  json current = find_thread(list_after_read, id);
  EXPECT_EQ(current["unreadByAdmin"], 0);
  EXPECT_EQ(current["messages"].back()["text"], "Второй вопрос");

  // Those that joined earlier heard each change in order, ending where the late one started.
  for (auto* admin : {&early, &middle}) {
    auto changes = events(admin->link->take(), "support:thread-changed");
    // Two more changes each: after the second question the thread has 2 unread, and after the read
    // it matches what the late admin got.
    ASSERT_EQ(changes.size(), 2U);
    EXPECT_EQ(changes[0]["unreadByAdmin"], 2);
    EXPECT_EQ(changes[1], current);
  }
  for (auto* peer : {&early, &middle, &late, &guest}) peer->engine->closed();
}

TEST(SupportRealtime, GuestsBeyondTheirBudgetAreRefusedAndNothingIsStored) {
  // Budgets that never refill within a test: only the counts decide.
  support::MessageLimits limits;
  limits.writer_burst = 2;
  limits.writer_refill = std::chrono::hours(1);
  limits.address_burst = 3;
  limits.address_refill = std::chrono::hours(1);
  RealtimeFixture fixture(limits);
  auto [admin, list] = fixture.admin();

  // Анна and Борис share an address, so Борис's first message is the address's third; Анна's
  // refused third used none of its budget.
  auto anna = fixture.guest("10.2.0.1", "Анна");
  auto boris = fixture.guest("10.2.0.1", "Борис");  // the same address
  auto vera = fixture.guest("10.2.0.2", "Вера");
  struct Step {
    const char* who;
    RealtimeFixture::Peer* peer;
    bool allowed;
  } steps[] = {
      {"Анна 1", &anna, true},   {"Анна 2", &anna, true},   {"Анна 3: her own budget is spent", &anna, false},
      {"Борис 1", &boris, true}, {"Борис 2: the address's budget is spent", &boris, false},
      {"Вера 1: another address", &vera, true},
  };
  // A refused message yields RATE_LIMITED with a positive wait and no thread event; an allowed one
  // yields the thread, starting with the user's message.
  for (const Step& step : steps) {
    auto frames = step.peer->exchange(*fixture.desk, {message_frame(step.who)});
    json error = last_event(frames, "support:error");
    if (step.allowed) {
      EXPECT_TRUE(error.is_discarded()) << step.who << ": " << error;
      EXPECT_EQ(last_event(frames, "support:thread")["messages"][0]["author"], "user") << step.who;
    } else {
      EXPECT_EQ(error["error"], "RATE_LIMITED") << step.who;
      EXPECT_GT(error["retryAfterSeconds"].get<int>(), 0) << step.who;
      EXPECT_TRUE(last_event(frames, "support:thread").is_discarded()) << step.who;
    }
  }
  std::vector<std::string> stored;
  // Change events repeat earlier messages, so the texts are compared as a set: exactly the four
  // allowed ones were stored.
  for (const json& thread : events(admin.link->take(), "support:thread-changed")) {
    for (const json& message : thread["messages"]) {
      if (message["author"] == "user") stored.push_back(message["text"]);
    }
  }
  EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()),
            (std::set<std::string>{"Анна 1", "Анна 2", "Борис 1", "Вера 1: another address"}));
  for (auto* peer : {&admin, &anna, &boris, &vera}) peer->engine->closed();
}

TEST(SupportMessageLimiter, BudgetsRefillOneMessagePerInterval) {
  support::MessageLimits limits;
  limits.writer_burst = 2;
  limits.writer_refill = std::chrono::seconds(10);
  limits.address_burst = 3;
  limits.address_refill = std::chrono::seconds(4);
  Cluster cluster(1);
  // The limiter runs over a one-node cluster database and takes explicit time points, so the steps
  // set the time exactly.
  support::MessageLimiter limiter(cluster.db(), limits);
  const auto start = support::MessageLimiter::Clock::now();
  using std::chrono::milliseconds;
  // Each step asks at a time offset for a writer and an address; wait is nullopt when the message
  // is allowed, otherwise how long until one fits.
  struct Step {
    int at_ms;
    const char* writer;
    const char* address;
    std::optional<milliseconds> wait;
  } steps[] = {
      {0, "a", "ip1", std::nullopt},
      {0, "a", "ip1", std::nullopt},
      {0, "a", "ip1", milliseconds(10000)},  // a refused message takes nothing
      {5000, "a", "ip1", milliseconds(5000)},
      {5000, "b", "ip1", std::nullopt},  // the address had 1 left and gained 1.25
      {5000, "c", "ip1", std::nullopt},
      {5000, "e", "ip1", milliseconds(3000)},  // 0.25 left: 0.75 × 4 s to go
      {10000, "a", "ip1", std::nullopt},
      {10000, "d", "ip2", std::nullopt},
      {40000, "a", "ip1", std::nullopt},  // full again, and no fuller than full
      {40000, "a", "ip1", std::nullopt},
      {40000, "a", "ip1", milliseconds(10000)},
  };
  // Trace: writer a spends its 2 at 0 ms and needs 10 s for one more; at 5 s it has 0.5, so 5 s
  // are left. The address has 1 + 5000/4000 = 2.25; b and c leave 0.25, so e waits 0.75 × 4 s. At
  // 10 s, a has 1 and ip1 has 1.5. At 40 s both budgets are capped at full: two messages pass and
  // the third waits 10 s for the writer.
  for (const Step& step : steps) {
    EXPECT_EQ(limiter.take(step.writer, step.address, start + milliseconds(step.at_ms)), step.wait)
        << step.writer << "@" << step.address << " at " << step.at_ms << " ms";
  }
}

}  // namespace
}  // namespace crmapi::testing
