#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "store/db.h"

namespace crmapi::seed {

struct Credential {
  std::string phone;
  std::string password;
  std::string name;
  std::string staff_role;  // employees only
};

struct DemoCredentials {
  std::string station_id;
  Credential owner;
  std::vector<Credential> employees;
  Credential admin;
  Credential stranger;  // a CLIENT account that no station invited
  Credential client;    // a CLIENT account linked to a customer of the station, with intake acts sent to it
};

struct DemoSize {
  int history_orders = 0;  // finished work orders on the days before the demo schedule
  int stock_items = 0;     // more stock items, ten movements each, for a busy warehouse
  int more_customers = 0;  // customers (with one or two vehicles each) beyond the demo's own
  int more_calls = 0;      // exchange calls over the past year, for a busy station's journal
};

// Creates the demo station on a database without stations: an approved car service in Moscow with its
// owner, two invited employees, bays and masters, customers with vehicles, appointments around `now_ms`,
// work orders in every status (and `size.history_orders` closed ones before them), leads in every stage and stock items. Passwords are random.
// Intake photos (of the linked client's orders and their acts) are written under `uploads_dir` when given.
kcrm::Result<DemoCredentials> seed_demo(store::Connection& connection, std::int64_t now_ms,
                                        const DemoSize& size = {},
                                        const std::optional<std::filesystem::path>& uploads_dir = std::nullopt);

// {"owner":{phone,password,name},"employees":[{phone,password,name,staffRole}],"admin":{...},"stranger":{...},
//  "client":{...}}
nlohmann::json credentials_json(const DemoCredentials& credentials);
// Lines for a terminal.
std::string credentials_text(const DemoCredentials& credentials);

}  // namespace crmapi::seed
