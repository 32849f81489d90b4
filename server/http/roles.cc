/*
 * Maps a staff role text to a StationRole and answers which capabilities that role grants. The
 * owner has all of them, the manager all but staff management and the marketplace, and the
 * dispatcher and mechanic only those in their fixed lists.
 */
#include "http/roles.h"

#include <algorithm>
#include <span>

namespace crmapi::http {

namespace {

using enum Capability;

constexpr Capability kDispatcher[] = {Notifications, Dashboard, Tasks, Dispatch};
constexpr Capability kMechanic[] = {Notifications, Dashboard, Tasks};

bool listed(std::span<const Capability> list, Capability capability) {
  return std::ranges::find(list, capability) != list.end();
}

}  // namespace

std::optional<StationRole> station_role_of(std::string_view staff_role) {
  if (staff_role == "OWNER") return StationRole::Owner;
  if (staff_role == "TEST_MANAGER") return StationRole::Manager;
  if (staff_role == "DISPATCHER") return StationRole::Dispatcher;
  if (staff_role == "MECHANIC") return StationRole::Mechanic;
  return std::nullopt;
}

bool role_allows(StationRole role, Capability capability) {
  switch (role) {
    case StationRole::Owner:
      return true;
    case StationRole::Manager:
      return capability != StaffManagement && capability != Marketplace;
    case StationRole::Dispatcher:
      return listed(kDispatcher, capability);
    case StationRole::Mechanic:
      return listed(kMechanic, capability);
  }
  // Reached only for a value outside the four declared roles.
  return false;
}

bool scope_allows(const StationScope& scope, Capability capability) {
  auto role = station_role_of(scope.staff_role);
  // An unknown staff role gives no role and so allows nothing.
  return role && role_allows(*role, capability);
}

bool sees_whole_station(const StationScope& scope) {
  auto role = station_role_of(scope.staff_role);
  // Compares an optional with a value: no role compares unequal to both, so the answer is false.
  return role == StationRole::Owner || role == StationRole::Manager;
}

}  // namespace crmapi::http
