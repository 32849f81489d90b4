/*
 * Checks the admin endpoints that list users for password management and that change a user's
 * password. A change needs the administrator's own password, ends every session of the user, and
 * falls under the same failure limit as sign-in. Users are made here with random phones so that
 * tests do not collide. The limit test runs on a one-node Cluster with its own settings, so the
 * shared World is not slowed.
 */
#include <gtest/gtest.h>

#include "tests/admin_fixture.h"
#include "tests/cluster_fixture.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

std::string random_phone(const char* prefix) {
  // This gives seven digits after the prefix, in the same way as the fixture's owner phones.
  return std::string(prefix) + std::to_string(1000000 + core::random_below(8999999));
}

seed::Credential new_user(World& world, const char* role) {
  seed::Credential who{random_phone("+7995"), core::new_password(), "Пользователь", ""};
  // The user is created through the store with the given role and a fresh password, so it can sign
  // in.
  auto lease = world.db().lease();
  EXPECT_TRUE(store::create_user(*lease, {who.phone, who.name, role, who.password}));
  return who;
}

std::string user_id(World& world, const seed::Credential& who) {
  return scalar_text(world.db(), "SELECT id FROM users WHERE phone = ?1", who.phone);
}

TEST(AdminPasswords, ListSearchesByNameOrPhoneInPagesOfFifty) {
  AdminCaller admin;
  const std::string tag = "Проверкин" + core::new_uuid().substr(0, 6);
  std::string phone_digits;
  {
    auto lease = admin.world.db().lease();
    // 55 users share one tag, and their names run from "tag 100" to "tag 154". That is enough for
    // a full page of 50 and a second page of 5. Empty password hashes make them users without a
    // password.
    for (int i = 0; i < 55; ++i) {
      std::string phone = random_phone("+7994");
      // The "+" is dropped: searching by phone works on the digits.
      if (i == 0) phone_digits = phone.substr(1);
      lease
          ->prepare("INSERT INTO users (id, phone, name, role, password_hash, created_at) "
                    "VALUES (?1, ?2, ?3, 'CLIENT', '', 0)")
          .bind(1, core::new_uuid()).bind(2, phone).bind(3, tag + " " + std::to_string(100 + i)).run();
    }
  }
  struct Case {
    std::string query;
    std::size_t items;
    std::int64_t total;
  } cases[] = {
      {"?q=" + http::percent_encode(tag) + "&page=1", 50, 55},
      {"?q=" + http::percent_encode(tag) + "&page=2", 5, 55},
      {"?q=" + http::percent_encode(tag) + "&page=3", 0, 55},
      {"?q=" + http::percent_encode(tag + " 100") + "&page=1", 1, 1},
      {"?q=" + phone_digits + "&page=1", 1, 1},
  };
  for (const Case& c : cases) {
    Reply reply = admin.call("GET", "/admin/users/passwords" + c.query);
    ASSERT_EQ(reply.status, 200) << c.query;
    EXPECT_EQ(reply.json()["items"].size(), c.items) << c.query;
    EXPECT_EQ(reply.json()["total"], c.total) << c.query;
  }
  json first = admin.call("GET", "/admin/users/passwords?q=" + http::percent_encode(tag)).json()["items"][0];
  EXPECT_EQ(first["hasPassword"], false);
  EXPECT_EQ(first["role"], "CLIENT");
  // The list reports only whether a password exists, never the hash.
  EXPECT_EQ(first.count("passwordHash"), 0u);
  // Pages count from 1. A zero or non-numeric page is refused.
  EXPECT_EQ(admin.call("GET", "/admin/users/passwords?page=0").status, 400);
  EXPECT_EQ(admin.call("GET", "/admin/users/passwords?page=abc").status, 400);
}

TEST(AdminPasswords, AChangeNeedsTheAdministratorsPasswordAndSignsTheUserOutEverywhere) {
  AdminCaller admin;
  World& world = admin.world;
  seed::Credential user = new_user(world, "SERVICE");
  std::string desktop = world.login(user);
  std::string browser = world.login(user);
  const std::string path = "/admin/users/" + user_id(world, user) + "/password";
  const std::string fresh = "новый-пароль-" + core::new_password(8);

  struct Refusal {
    json body;
    long status;
    const char* error;
  } refusals[] = {
      {{{"password", fresh}, {"adminPassword", "неверный пароль"}}, 403, "ADMIN_PASSWORD_INVALID"},
      {{{"password", fresh}}, 400, "ADMIN_PASSWORD_REQUIRED"},
      {{{"password", "короткий9"}, {"adminPassword", world.demo().admin.password}}, 400, "PASSWORD_LENGTH_INVALID"},
      {{{"password", std::string(129, 'x')}, {"adminPassword", world.demo().admin.password}}, 400,
       "PASSWORD_LENGTH_INVALID"},
  };
  for (const Refusal& r : refusals) {
    Reply reply = admin.call("PATCH", path, r.body);
    EXPECT_EQ(reply.status, r.status) << r.body;
    EXPECT_EQ(reply.json()["error"], r.error) << r.body;
  }
  // A refused change leaves the user's sessions alone.
  EXPECT_EQ(world.client().get("/me", desktop).status, 200);  // refusals change nothing

  Reply changed = admin.call("PATCH", path, {{"password", fresh}, {"adminPassword", world.demo().admin.password}});
  ASSERT_EQ(changed.status, 200) << changed.body;
  // Both sessions opened above are ended, so the count is 2.
  EXPECT_EQ(changed.json()["sessionsEnded"], 2);
  for (const std::string& token : {desktop, browser}) EXPECT_EQ(world.client().get("/me", token).status, 401);
  // The old password stops working and the new one works at once.
  EXPECT_EQ(world.client().post_json("/auth/password/login", {{"phone", user.phone}, {"password", user.password}}).status,
            401);
  EXPECT_EQ(world.client().post_json("/auth/password/login", {{"phone", user.phone}, {"password", fresh}}).status, 200);
  EXPECT_EQ(world.client().get("/me", admin.token).status, 200);  // the administrator stays signed in
  EXPECT_EQ(admin.call("PATCH", "/admin/users/" + core::new_uuid() + "/password",
                       {{"password", fresh}, {"adminPassword", world.demo().admin.password}})
                .status,
            404);
}

// Guesses at the administrator's password slow down as sign-in does: after the free failures even the
// right password waits. A database and server of their own, so the limit slows no other test, and a
// wait longer than the test, so no timing decides it.
TEST(AdminPasswords, WrongAdministratorPasswordsAreLimitedLikeSignIn) {
  // This is a copy of the shared settings. Both delays are set to ten minutes, so once the free
  // failures are used up, every attempt is blocked for longer than the test runs.
  api::ApiSettings settings = World::get().settings();
  settings.login_limits.first_delay = std::chrono::minutes(10);
  settings.login_limits.longest_delay = std::chrono::minutes(10);
  Cluster cluster(1, settings);
  seed::Credential other_admin = cluster.add_user("ADMIN");
  seed::Credential user = cluster.add_user("CLIENT");
  Client client = cluster.client(0);
  // A second administrator is used, so the demo administrator's limit in the shared World is not
  // touched.
  std::string token = cluster.sign_in(0, other_admin);
  const std::string path =
      "/admin/users/" + scalar_text(cluster.db(), "SELECT id FROM users WHERE phone = ?1", user.phone) + "/password";
  auto change = [&](const std::string& admin_password) {
    return client.send("PATCH", path, json({{"password", "достаточно-длинный"}, {"adminPassword", admin_password}}).dump(),
                       {"Authorization: Bearer " + token, "Content-Type: application/json"});
  };
  // Five wrong passwords each give 403, which uses up the free failures.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(change("неверный").status, 403) << i;
  // Even the right password is now refused with 429 and a retry hint.
  Reply limited = change(other_admin.password);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.json()["error"], "RATE_LIMITED");
  EXPECT_FALSE(limited.header("retry-after").empty());
  EXPECT_EQ(client.post_json("/auth/password/login", {{"phone", other_admin.phone}, {"password", other_admin.password}})
                .status,
            429);  // one limit for the administrator's password, wherever it is typed
  // None of the limited attempts changed the user's password.
  EXPECT_EQ(client.post_json("/auth/password/login", {{"phone", user.phone}, {"password", user.password}}).status,
            200);  // the user's password stayed
}

}  // namespace
}  // namespace crmapi::testing
