/*
 * Provides two helpers for the admin tests over the shared World. AdminCaller signs in the demo
 * administrator and sends JSON requests with its bearer token. OwnStation creates a new owner
 * user, a station and a partner account when it is built. It can sign the owner in, send calls
 * with a given token, read one value bound to its station id, and seed won requests. Member
 * initializers run in declaration order, so world must be declared before the members that use it.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/crypto.h"
#include "core/time.h"
#include "store/accounts.h"
#include "tests/test_server.h"

namespace crmapi::testing {

// The demo administrator's calls.
struct AdminCaller {
  // Declaration order matters: client and token both read world.
  World& world = World::get();
  Client client = world.client();
  std::string token = world.login(world.demo().admin);

  // A null body sends an empty body. The JSON content type is sent either way.
  Reply call(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr) const {
    return client.send(method, path, body.is_null() ? std::string() : body.dump(),
                       {"Authorization: Bearer " + token, "Content-Type: application/json"});
  }
};

// A station of its own with an owner who can sign in and a partner account in the given states.
struct OwnStation {
  World& world = World::get();
  // The random suffix keeps the phone at seven digits after the prefix, so stations made in one
  // run are unlikely to share an owner phone.
  seed::Credential owner{"+7996" + std::to_string(1000000 + core::random_below(8999999)), core::new_password(),
                         "Владелец", ""};
  std::string id;

  // The defaults build an approved, active station with a signed contract. Other states can be
  // passed for tests that need them.
  explicit OwnStation(const char* crm_status = "APPROVED", const char* market_status = "ACTIVE",
                      const char* contract_status = "SIGNED") {
    auto lease = world.db().lease();
    // The owner gets the SERVICE role, so it can use the partner endpoints.
    EXPECT_TRUE(store::create_user(*lease, {owner.phone, owner.name, "SERVICE", owner.password}));
    auto station = store::create_station(*lease, owner.phone, "СТО " + owner.phone, crm_status);
    EXPECT_TRUE(station);
    id = *station;
    lease
        ->prepare(
            "INSERT INTO partner_accounts (station_id, name, city, address, status, contract_status, legal, updated_at) "
            "VALUES (?1, ?2, 'Москва', 'улица Мотористов, 7', ?3, ?4, ?5, ?6)")
        .bind(1, id).bind(2, "СТО " + owner.phone).bind(3, market_status).bind(4, contract_status)
        .bind(5, nlohmann::json({{"legalName", "ООО «Проверка»"}, {"inn", "7700000000"}, {"entityType", "LLC"}}).dump())
        .bind(6, core::now_ms())
        .run();
  }

  std::string sign_in() const { return world.login(owner); }

  Reply call(const std::string& token, const std::string& method, const std::string& path,
             const nlohmann::json& body = nullptr) const {
    // Each call takes a new client from the world and the token given by the caller.
    return world.client().send(method, path, body.is_null() ? std::string() : body.dump(),
                               {"Authorization: Bearer " + token, "Content-Type: application/json"});
  }

  // The SQL must refer to the station id as ?1.
  std::string scalar(const std::string& sql) const { return scalar_text(world.db(), sql, id); }

  // An open client request with this station's accepted offer at `price`.
  std::string won_request(std::int64_t price) const {
    std::string request = core::new_uuid();
    auto lease = world.db().lease();
    std::int64_t now = core::now_ms();
    lease
        ->prepare(
            "INSERT INTO marketplace_requests (id, title, status, client_name, car, created_at, updated_at) "
            "VALUES (?1, 'Замена колодок', 'BOOKED', 'Клиент', '{}', ?2, ?2)")
        .bind(1, request).bind(2, now).run();
    lease
        ->prepare(
            "INSERT INTO marketplace_offers (id, request_id, station_id, price_rub, eta_hours, status, created_at) "
            "VALUES (?1, ?2, ?3, ?4, 24, 'ACCEPTED', ?5)")
        .bind(1, core::new_uuid()).bind(2, request).bind(3, id).bind(4, price).bind(5, now).run();
    return request;
  }
};

}  // namespace crmapi::testing
