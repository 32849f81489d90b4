/*
 * Checks that the HTTP layer answers malformed or unknown requests with a 4xx status and a
 * machine-readable error code. Every test uses the shared World server; most sign in as the demo
 * owner. The cases are bad JSON bodies for lead creation, unknown routes, methods and ids, a body
 * over the size limit, and a HEAD request.
 */
#include <gtest/gtest.h>

#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// Text that is not a JSON object (unterminated, empty, `null`, an array) gets INVALID_JSON. A
// well-formed object with a wrong type, a missing or blank field, an unknown `source`, a numeric
// token or a 121-character name gets VALIDATION_ERROR. For those, the message must name the field.
TEST(Requests, BadBodiesGetAClearCodeNeverA500) {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  struct Case {
    std::string body;
    const char* error;
    const char* message_part;
  } cases[] = {
      {"{", "INVALID_JSON", nullptr},
      {"", "INVALID_JSON", nullptr},
      {"null", "INVALID_JSON", nullptr},
      {"[{\"name\":\"Ян\"}]", "INVALID_JSON", nullptr},
      {R"({"name":5,"subject":"Диагностика"})", "VALIDATION_ERROR", "name"},
      {R"({"name":"Ян","subject":["a"]})", "VALIDATION_ERROR", "subject"},
      {R"({"name":"Ян"})", "VALIDATION_ERROR", "subject"},
      {R"({"name":" ","subject":"Диагностика"})", "VALIDATION_ERROR", "name"},
      {R"({"name":"Ян","subject":"Диагностика","source":"FAX"})", "VALIDATION_ERROR", "source"},
      {R"({"name":"Ян","subject":"Диагностика","carLabel":true})", "VALIDATION_ERROR", "carLabel"},
      {R"({"name":"Ян","subject":"Диагностика","token":12345678})", "VALIDATION_ERROR", "token"},
      {"{\"name\":\"" + std::string(121, 'a') + "\",\"subject\":\"Диагностика\"}", "VALIDATION_ERROR", "name"},
  };
  for (const Case& c : cases) {
    Reply reply = world.client().send("POST", "/partner/native-crm/leads", c.body,
                                      {"Content-Type: application/json", "Authorization: Bearer " + token});
    EXPECT_EQ(reply.status, 400) << c.body;
    EXPECT_EQ(reply.json().value("error", ""), c.error) << c.body;
    // Only validation cases name a field; for INVALID_JSON, the message is not checked.
    if (c.message_part != nullptr) {
      EXPECT_NE(reply.json().value("message", "").find(c.message_part), std::string::npos) << reply.body;
    }
  }
}

// An unknown route is 404 and a known path with the wrong method is 405. A well-formed unknown id
// is LEAD_NOT_FOUND, and a broken percent escape is BAD_PATH. The last path decodes cleanly into
// text that is no id and must be answered as an unknown lead.
TEST(Requests, UnknownPathsMethodsAndIdsAreRefusedPlainly) {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  struct Case {
    const char* method;
    std::string path;
    long status;
    const char* error;
  } cases[] = {
      {"GET", "/no/such/route", 404, "NOT_FOUND"},
      {"DELETE", "/auth/session", 405, "METHOD_NOT_ALLOWED"},
      {"GET", "/partner/native-crm/leads/00000000-0000-4000-8000-000000000000", 404, "LEAD_NOT_FOUND"},
      {"GET", "/partner/native-crm/leads/%ZZ", 400, "BAD_PATH"},
      {"GET", "/partner/native-crm/leads/'%20OR%201=1--", 404, "LEAD_NOT_FOUND"},
  };
  for (const Case& c : cases) {
    Reply reply = world.client().send(c.method, c.path, {}, {"Authorization: Bearer " + token});
    EXPECT_EQ(reply.status, c.status) << c.path;
    EXPECT_EQ(reply.json().value("error", ""), c.error) << c.path;
  }
}

TEST(Requests, OversizeBodyIsRefusedWith413) {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  // 16·1024·1024 + 1 = 16 777 217 bytes, one past 16 MiB. Since all-space text would otherwise be
  // INVALID_JSON, a 413 shows the size is checked first.
  std::string body(16 * 1024 * 1024 + 1, ' ');
  Reply reply = world.client().send("POST", "/partner/native-crm/leads", body,
                                    {"Content-Type: application/json", "Authorization: Bearer " + token});
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.json()["error"], "PAYLOAD_TOO_LARGE");
  // The server goes on serving.
  EXPECT_EQ(world.client().get("/auth/session", token).json()["authenticated"], true);
}

// Sent without a token, so the session route must answer anonymous callers too; the reply keeps
// GET's status and content type but has no body.
TEST(Requests, HeadAnswersLikeGetWithoutABody) {
  World& world = World::get();
  Reply reply = world.client().send("HEAD", "/auth/session");
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(reply.body.empty());
  EXPECT_EQ(reply.header("content-type"), "application/json; charset=utf-8");
}

}  // namespace
}  // namespace crmapi::testing
