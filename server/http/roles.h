#pragma once

#include <optional>
#include <string_view>

#include "http/auth.h"

namespace crmapi::http {

// What a station route lets its caller do. Every station route names one; handlers check a second
// one where a single field needs more (a discount on an order).
enum class Capability {
  Notifications,    // the caller's own notifications
  Dashboard,        // the landing screen's figures (money parts only for the station's managers)
  Tasks,            // the staff workspace: own appointments, their status and the master's comment
  Dispatch,         // every appointment of the staff workspace, assigning masters
  Calendar,         // the workspace snapshot, calendar views and free slots
  Appointments,     // booking, changing and moving appointments
  Leads,            // leads, their board and call log
  Customers,        // customers and vehicles, their account links, the global search
  Orders,           // work orders: lines, intake data, photos, statuses
  Discounts,        // a work order's discount
  Payments,         // payments and refunds of work orders
  CalendarSetup,    // schedule settings, bays, masters and work durations
  Stock,            // the warehouse and its operations
  Finance,          // finance, reports, payroll
  StaffManagement,  // employees, invitations, masters' shifts and days off
  Telephony,        // the call journal and the exchange webhook's state
  Marketplace,      // the partner cabinet, its profile, offers and repairs, the external CRM and the webhook key
};

// Who the caller is in the station: its own account, or an employee by staff role.
enum class StationRole { Owner, Manager, Dispatcher, Mechanic };

// "OWNER", "TEST_MANAGER", "DISPATCHER", "MECHANIC"; anything else is no station role.
std::optional<StationRole> station_role_of(std::string_view staff_role);

bool role_allows(StationRole role, Capability capability);

// False for a scope whose staff role is unknown.
bool scope_allows(const StationScope& scope, Capability capability);

// True for the station's own account and the delegated manager: they see the whole station, where a
// mechanic sees only his master's appointments.
bool sees_whole_station(const StationScope& scope);

}  // namespace crmapi::http
