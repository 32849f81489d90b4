#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "store/db.h"

namespace crmapi::store {

struct NewUser {
  std::string phone;  // any accepted spelling; stored normalised
  std::string name;
  std::string role;  // SERVICE, CLIENT, ADMIN
  std::string password;
};

// The operator's account operations (command line, demo seed, tests). Errors are plain sentences.
kcrm::Result<std::string> create_user(Connection& connection, const NewUser& user);

// A station owned by a SERVICE account, with its main branch and default schedule settings.
kcrm::Result<std::string> create_station(Connection& connection, std::string_view owner_phone, std::string_view name,
                                         std::string_view crm_status);

// A station by its id or by its owner's phone.
kcrm::Result<std::string> find_station(Connection& connection, std::string_view id_or_owner_phone);

// PENDING, APPROVED or SUSPENDED.
kcrm::Result<void> set_station_status(Connection& connection, std::string_view station_id, std::string_view status);

// Makes a CLIENT account an employee of the station (MECHANIC, DISPATCHER or TEST_MANAGER), optionally
// linked to a master resource of that station.
kcrm::Result<std::string> invite_employee(Connection& connection, std::string_view station_id, std::string_view phone,
                                          std::string_view staff_role,
                                          const std::optional<std::string>& master_resource_id);

}  // namespace crmapi::store
