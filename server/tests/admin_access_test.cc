/*
 * Checks access to the administration routes by calling each listed route as each kind of caller.
 * Unauthenticated calls must get 401 NOT_AUTHENTICATED, and station owners and employees 403
 * ADMIN_ONLY. The administrator must pass: reads with 200, writes with any answer that is not 401,
 * not 403 and below 500. A second test checks the reverse, that station routes refuse the
 * administrator.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// A UUID-shaped id put into every route path that takes one.
constexpr const char* kNoSuchId = "00000000-0000-4000-8000-000000000000";

struct AdminRoute {
  const char* method;
  std::string path;
};

// Every administration route. Writes carry a body that is no JSON, so an administrator's call stops at
// its validation and changes nothing.
std::vector<AdminRoute> admin_routes() {
  const std::string id = kNoSuchId;
  // The statement route takes the demo station's real id, since as a GET it must answer the
  // administrator with 200.
  return {
      {"GET", "/admin/stats"},
      {"GET", "/admin/services"},
      {"PATCH", "/admin/services/" + id + "/verify"},
      {"PATCH", "/admin/services/" + id + "/status"},
      {"GET", "/admin/partner-contracts"},
      {"PATCH", "/admin/partner-contracts/" + id},
      {"GET", "/admin/billing/commission"},
      {"PUT", "/admin/billing/commission"},
      {"GET", "/admin/billing/statement/" + World::get().demo().station_id},
      {"POST", "/admin/billing/payments"},
      {"GET", "/admin/users/passwords?q=&page=1"},
      {"PATCH", "/admin/users/" + id + "/password"},
      {"GET", "/admin/settings/yandex"},
      {"PUT", "/admin/settings/yandex"},
      {"GET", "/admin/site-pages"},
      {"PATCH", "/admin/site-pages/" + id},
      {"GET", "/admin/popular-services"},
      {"POST", "/admin/popular-services"},
      {"PATCH", "/admin/popular-services/" + id},
      {"DELETE", "/admin/popular-services/" + id},
      {"POST", "/admin/popular-services/" + id + "/image"},
      {"POST", "/admin/popular-services/" + id + "/subcategories"},
      {"PATCH", "/admin/service-subcategories/" + id},
      {"DELETE", "/admin/service-subcategories/" + id},
      {"GET", "/admin/blog-posts"},
      {"POST", "/admin/blog-posts"},
      {"PATCH", "/admin/blog-posts/" + id},
      {"DELETE", "/admin/blog-posts/" + id},
      {"POST", "/admin/blog-posts/" + id + "/image"},
      {"GET", "/admin/homepage-reviews"},
      {"POST", "/admin/homepage-reviews"},
      {"PATCH", "/admin/homepage-reviews/" + id},
      {"DELETE", "/admin/homepage-reviews/" + id},
  };
}

TEST(AdminAccess, EveryAdminRouteAdmitsOnlyTheAdministrator) {
  World& world = World::get();
  Client client = world.client();
  struct Caller {
    const char* who;
    std::string token;
    int status;          // 0: any answer but a refusal of the caller
    const char* error;
  } callers[] = {
      {"no sign-in", "", 401, "NOT_AUTHENTICATED"},
      {"station owner", world.login(world.demo().owner), 403, "ADMIN_ONLY"},
      {"station employee", world.login(world.demo().employees[0]), 403, "ADMIN_ONLY"},
      {"administrator", world.login(world.demo().admin), 0, nullptr},
  };
  for (const AdminRoute& route : admin_routes()) {
    for (const Caller& caller : callers) {
      // Every call declares a JSON body; reads send an empty body and writes a malformed one.
      std::vector<std::string> headers = {"Content-Type: application/json"};
      if (!caller.token.empty()) headers.push_back("Authorization: Bearer " + caller.token);
      bool reads = std::string(route.method) == "GET";
      Reply reply = client.send(route.method, route.path, reads ? "" : "{not json", headers);
      std::string what = std::string(route.method) + " " + route.path + " as " + caller.who;
      if (caller.status != 0) {
        EXPECT_EQ(reply.status, caller.status) << what;
        EXPECT_EQ(reply.json()["error"], caller.error) << what;
      } else if (reads) {
        EXPECT_EQ(reply.status, 200) << what << " " << reply.body;
      } else {
        // For writes the administrator only has to get past the access check; an error about the
        // malformed body counts as passing.
        EXPECT_NE(reply.status, 401) << what;
        EXPECT_NE(reply.status, 403) << what;
        EXPECT_LT(reply.status, 500) << what << " " << reply.body;
      }
    }
  }
}

TEST(AdminAccess, StationRoutesKeepRefusingTheAdministrator) {
  World& world = World::get();
  std::string token = world.login(world.demo().admin);
  // The administrator has no station, so each of these station routes answers 403
  // NO_STATION_ACCESS.
  for (const char* path : {"/partner/native-crm", "/partner/billing", "/partner/native-crm/orders", "/notifications"}) {
    Reply reply = world.client().get(path, token);
    EXPECT_EQ(reply.status, 403) << path;
    EXPECT_EQ(reply.json()["error"], "NO_STATION_ACCESS") << path;
  }
}


}  // namespace
}  // namespace crmapi::testing
