/*
 * Checks role-based access to the station routes and the role table behind it. `delegated_manager`
 * builds, once per process, a separate approved station with a manager invited to it. The route
 * test signs in the demo owner, that manager, the demo dispatcher and the demo mechanic, then
 * sends every listed route as each of them. A call counts as refused only on 403 with
 * ROLE_FORBIDDEN, so write bodies that are not JSON and a UUID that names nothing let allowed
 * calls fail later, without changing data.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/crypto.h"
#include "http/roles.h"
#include "store/accounts.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// A delegated manager of a station of his own (the demo station's staff stays as seeded), made once
// per test process.
const seed::Credential& delegated_manager(World& world) {
  // A function-local static, so the lambda runs once per process and later calls return the same
  // credential. It creates the station's owner, an APPROVED station, then the manager as a CLIENT
  // user invited with role TEST_MANAGER.
  static const seed::Credential manager = [&world] {
    seed::Credential who{"+79997770011", core::new_password(), "Ольга Смирнова", "TEST_MANAGER"};
    auto lease = world.db().lease();
    EXPECT_TRUE(store::create_user(*lease, {"+79997770010", "Владелец", "SERVICE", core::new_password()}));
    auto station = store::create_station(*lease, "+79997770010", "Сервис управляющей", "APPROVED");
    EXPECT_TRUE(station);
    EXPECT_TRUE(store::create_user(*lease, {who.phone, who.name, "CLIENT", who.password}));
    EXPECT_TRUE(store::invite_employee(*lease, *station, who.phone, "TEST_MANAGER", std::nullopt));
    return who;
  }();
  return manager;
}

// A well-formed version-4 UUID that names no record, so routes taking an id get past path checks
// and stop at not-found or validation.
constexpr const char* kNoSuchId = "00000000-0000-4000-8000-000000000000";

// Each route with the roles that may call it, in the order owner, manager, dispatcher, mechanic.
// Writes carry a body that is no JSON, so an allowed call stops at 400 and changes nothing.
struct RouteCase {
  const char* method;
  std::string path;
  std::array<bool, 4> allowed;
};

TEST(Roles, EveryRouteAnswersOnlyTheRolesThatMayUseIt) {
  World& world = World::get();
  const std::string id = kNoSuchId;
  // Four access sets: every role, owner and manager, everyone but the mechanic, and the owner
  // alone.
  constexpr std::array<bool, 4> kEveryone{true, true, true, true};
  constexpr std::array<bool, 4> kManagers{true, true, false, false};
  constexpr std::array<bool, 4> kDispatchers{true, true, true, false};
  constexpr std::array<bool, 4> kOwner{true, false, false, false};

  const RouteCase cases[] = {
      {"GET", "/notifications", kEveryone},
      {"PATCH", "/notifications/read-all", kEveryone},
      {"GET", "/partner/native-crm", kManagers},
      {"GET", "/partner/native-crm/appointments-calendar", kManagers},
      {"GET", "/partner/native-crm/appointments-waiting", kManagers},
      {"GET", "/native-crm/slots", kManagers},
      {"POST", "/partner/native-crm/appointments", kManagers},
      {"PATCH", "/partner/native-crm/appointments/" + id, kManagers},
      {"POST", "/partner/native-crm/appointments/" + id + "/move", kManagers},
      {"PATCH", "/partner/native-crm/appointments/" + id + "/contact", kManagers},
      {"PUT", "/partner/native-crm/settings", kManagers},
      {"POST", "/partner/native-crm/resources", kManagers},
      {"PATCH", "/partner/native-crm/resources/" + id, kManagers},
      {"PUT", "/partner/native-crm/durations/oil", kManagers},
      {"GET", "/partner/native-crm/customers", kManagers},
      {"GET", "/partner/native-crm/customers/" + id, kManagers},
      {"POST", "/partner/native-crm/customers/" + id + "/vehicles/" + id + "/link-invite", kManagers},
      {"GET", "/partner/native-crm/unlinked-appointments", kManagers},
      {"GET", "/partner/native-crm/vehicles/" + id + "/profile", kManagers},
      {"GET", "/partner/native-crm/dashboard/search?q=ab", kManagers},
      {"GET", "/partner/native-crm/leads/summary", kManagers},
      {"GET", "/partner/native-crm/leads/board", kManagers},
      {"POST", "/partner/native-crm/leads", kManagers},
      {"GET", "/partner/native-crm/orders", kManagers},
      {"GET", "/partner/native-crm/orders/" + id, kManagers},
      {"PATCH", "/partner/native-crm/orders/" + id, kManagers},
      {"POST", "/partner/native-crm/orders/" + id + "/lines", kManagers},
      {"GET", "/partner/native-crm/orders/" + id + "/payments", kManagers},
      {"POST", "/partner/native-crm/orders/" + id + "/payments", kManagers},
      {"POST", "/partner/native-crm/orders/" + id + "/refunds", kManagers},
      {"GET", "/partner/native-crm/dashboard", kEveryone},
      {"GET", "/partner/native-crm/finance/dashboard", kManagers},
      {"POST", "/partner/native-crm/finance/expenses", kManagers},
      {"GET", "/partner/native-crm/reports", kManagers},
      {"GET", "/partner/native-crm/branches", kManagers},
      {"GET", "/partner/native-crm/stock", kManagers},
      {"POST", "/partner/native-crm/stock/warehouse/receive", kManagers},
      {"POST", "/partner/native-crm/orders/" + id + "/stock/reservations", kManagers},
      {"GET", "/partner/native-crm/parts-catalog/status", kManagers},
      {"GET", "/partner/native-crm/parts-catalog/vehicles?q=lada", kManagers},
      {"GET", "/partner/native-crm/parts-catalog/parts?q=0986494123", kManagers},
      {"GET", "/partner/native-crm/stock/procurement-context", kManagers},
      {"GET", "/partner/native-crm/stock/supplier-price-history?q=0986479B10", kManagers},
      {"POST", "/partner/native-crm/stock/supplier-api/work-order-lines", kManagers},
      {"POST", "/partner/native-crm/vehicles/" + id + "/maintenance", kManagers},
      {"PATCH", "/partner/native-crm/vehicles/" + id + "/recommendations/" + id, kManagers},
      {"GET", "/partner/native-crm/staff/appointments", kEveryone},
      {"PATCH", "/partner/native-crm/staff/appointments/" + id + "/status", kEveryone},
      {"PATCH", "/partner/native-crm/staff/appointments/" + id + "/notes", kEveryone},
      {"GET", "/partner/native-crm/staff/appointments/" + id + "/task", kEveryone},
      {"GET", "/partner/native-crm/staff/masters", kDispatchers},
      {"PATCH", "/partner/native-crm/staff/appointments/" + id + "/assign", kDispatchers},
      {"GET", "/partner/native-crm/staff", kOwner},
      {"POST", "/partner/native-crm/staff/invite", kOwner},
      {"PATCH", "/partner/native-crm/staff/" + id, kOwner},
      {"GET", "/partner/native-crm/master-schedules", kOwner},
      {"PUT", "/partner/native-crm/master-schedules/" + id, kOwner},
      {"POST", "/partner/native-crm/master-days-off", kOwner},
      {"DELETE", "/partner/native-crm/master-days-off/" + id, kOwner},
      {"GET", "/partner/native-crm/advanced", kManagers},
      {"POST", "/partner/native-crm/advanced", kManagers},
      {"PATCH", "/partner/native-crm/advanced/" + id + "/status", kManagers},
      {"GET", "/partner/native-crm/advanced/loyalty/balance/" + id, kManagers},
      {"GET", "/partner/native-crm/advanced/lookup?kind=VIN_REFERENCE&q=ab", kManagers},
      {"PATCH", "/partner/native-crm/stock/supplier-api/connections/" + id, kManagers},
      {"POST", "/partner/native-crm/stock/supplier-api/connections/" + id + "/check", kManagers},
      {"GET", "/partner/native-crm/orders/" + id + "/intake-acts", kManagers},
      {"POST", "/partner/native-crm/orders/" + id + "/intake-acts", kManagers},
      {"GET", "/intake-acts/" + id + "/photos/" + id, kManagers},
      {"GET", "/partner/native-crm/payroll", kManagers},
      {"PUT", "/partner/native-crm/payroll/rules/" + id, kManagers},
      {"POST", "/partner/native-crm/payroll/adjustments", kManagers},
      {"POST", "/partner/native-crm/payroll/statements", kManagers},
      {"POST", "/partner/native-crm/payroll/statements/" + id + "/payouts", kManagers},
      {"POST", "/partner/native-crm/branches", kManagers},
      {"PATCH", "/partner/native-crm/branches/" + id, kManagers},
      {"POST", "/partner/native-crm/branches/" + id + "/resources/" + id, kManagers},
      {"POST", "/partner/native-crm/branches/" + id + "/stock/" + id, kManagers},
      {"GET", "/partner/native-crm/telephony", kManagers},
      {"GET", "/partner/native-crm/telephony/calls", kManagers},
      {"POST", "/partner/native-crm/telephony/rotate", kOwner},
      {"PATCH", "/partner/native-crm/telephony", kOwner},
      {"GET", "/partner/account", kOwner},
      {"GET", "/partner/billing", kOwner},
      {"GET", "/partner/analytics?days=30", kOwner},
      {"GET", "/requests", kOwner},
      {"POST", "/requests/" + id + "/offers", kOwner},
      {"PATCH", "/requests/" + id + "/status", kOwner},
      {"PUT", "/partner/profile", kOwner},
      {"PUT", "/partner/service-prices", kOwner},
      {"POST", "/partner/promotions", kOwner},
      {"PATCH", "/partner/reviews/" + id + "/reply", kOwner},
      {"GET", "/partner/crm", kOwner},
      {"PUT", "/partner/crm", kOwner},
      {"POST", "/partner/crm/exports/" + id + "/retry", kOwner},
      {"POST", "/partner/crm/1c/quick-start", kOwner},
  };

  // The order must match `allowed`: owner, manager, dispatcher, mechanic. The demo's employees
  // list has the mechanic at 0 and the dispatcher at 1, which the next two asserts guard.
  const seed::Credential* who[] = {&world.demo().owner, &delegated_manager(world), &world.demo().employees[1],
                                   &world.demo().employees[0]};
  ASSERT_EQ(world.demo().employees[0].staff_role, "MECHANIC");
  ASSERT_EQ(world.demo().employees[1].staff_role, "DISPATCHER");
  std::array<std::string, 4> tokens;
  for (std::size_t r = 0; r < tokens.size(); ++r) tokens[r] = world.login(*who[r]);

  for (const RouteCase& c : cases) {
    for (std::size_t r = 0; r < tokens.size(); ++r) {
      // Any method other than GET counts as a write, including PATCH, PUT and DELETE.
      bool write = std::string(c.method) != "GET";
      std::vector<std::string> headers = {"Authorization: Bearer " + tokens[r]};
      if (write) headers.push_back("Content-Type: application/json");
      // The `{not json` body makes every allowed write stop at a 400 before it changes anything.
      Reply reply = world.client().send(c.method, c.path, write ? "{not json" : "", headers);
      // Only this exact pair means a role refusal; 400, 404 or 405 all count as the role being let
      // through.
      bool refused = reply.status == 403 && reply.json().value("error", "") == "ROLE_FORBIDDEN";
      EXPECT_EQ(refused, !c.allowed[r]) << c.method << " " << c.path << " as " << who[r]->staff_role
                                        << " answered " << reply.status << " " << reply.body;
      // No role may make any route fail with a server error.
      EXPECT_NE(reply.status, 500) << c.method << " " << c.path;
    }
  }
}

// Asks the role table directly: staff management and marketplace go to the owner alone. Payments,
// calendar setup and telephony reach the manager but not the dispatcher, and the mechanic gets
// tasks but not dispatch or customers.
TEST(Roles, TableGivesStaffManagementToTheOwnerAlone) {
  using http::Capability;
  using http::StationRole;
  struct Case {
    StationRole role;
    Capability capability;
    bool allowed;
  } cases[] = {
      {StationRole::Owner, Capability::StaffManagement, true},
      {StationRole::Manager, Capability::StaffManagement, false},
      {StationRole::Manager, Capability::Payments, true},
      {StationRole::Manager, Capability::CalendarSetup, true},
      {StationRole::Dispatcher, Capability::Dispatch, true},
      {StationRole::Dispatcher, Capability::Payments, false},
      {StationRole::Dispatcher, Capability::CalendarSetup, false},
      {StationRole::Mechanic, Capability::Tasks, true},
      {StationRole::Mechanic, Capability::Dispatch, false},
      {StationRole::Mechanic, Capability::Customers, false},
      {StationRole::Owner, Capability::Marketplace, true},
      {StationRole::Manager, Capability::Marketplace, false},
      {StationRole::Manager, Capability::Telephony, true},
      {StationRole::Dispatcher, Capability::Telephony, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(http::role_allows(c.role, c.capability), c.allowed)
        << static_cast<int>(c.role) << " " << static_cast<int>(c.capability);
  }
  // Unknown names, including the empty string, map to no station role.
  EXPECT_FALSE(http::station_role_of("ADMIN"));
  EXPECT_FALSE(http::station_role_of(""));
}

}  // namespace
}  // namespace crmapi::testing
