#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "seed/demo_station.h"
#include "tests/test_client.h"

namespace crmapi::testing {

// A client of one of several servers over one database.
using ServerClient = std::function<Client(std::size_t server)>;

// A new station of the servers' database, its owner signed in on every server: open every day
// 09:00–18:00 with one bay.
class RacingStation {
 public:
  RacingStation(ServerClient client, std::size_t servers, const seed::Credential& owner);

  std::size_t servers() const { return tokens_.size(); }
  // A call on one server as the owner.
  Reply call(std::size_t server, const std::string& method, const std::string& path,
             const nlohmann::json& body = nullptr) const;
  // A one-hour booking of the bay tomorrow at `hour` (Moscow time).
  nlohmann::json booking(int hour) const;

 private:
  ServerClient client_;
  std::vector<std::string> tokens_;  // per server
  std::string bay_;
};

// Runs `racers` calls at once, spread over `servers` in turn, and returns their replies.
template <typename Call>
std::vector<Reply> race(int racers, std::size_t servers, Call call) {
  std::vector<Reply> replies(static_cast<std::size_t>(racers));
  std::vector<std::thread> threads;
  for (int i = 0; i < racers; ++i) {
    threads.emplace_back([&, i] { replies[static_cast<std::size_t>(i)] = call(static_cast<std::size_t>(i) % servers); });
  }
  for (std::thread& thread : threads) thread.join();
  return replies;
}

// The races that must let exactly one writer through, whichever server each racer reaches. Each
// checks its outcome with GoogleTest expectations.
void expect_one_booking_of_a_slot(const RacingStation& station, int racers);
void expect_one_payment_per_token(const RacingStation& station, int racers);
// `units` in stock, each racer writes one off with a token of its own: exactly `units` go.
void expect_the_last_units_go_once(const RacingStation& station, int racers, int units);

}  // namespace crmapi::testing
