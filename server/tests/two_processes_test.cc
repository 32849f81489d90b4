// Two real crm-api programs serving one database, as a station chain runs them behind one address:
// racing writes spread over both let exactly one through, and sign-in failures count across both.
#include <gtest/gtest.h>

#include <memory>

#include "core/crypto.h"
#include "tests/cluster_fixture.h"
#include "tests/crm_api_process.h"
#include "tests/racing_station.h"
#include "tests/test_database.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

constexpr int kRacers = 16;
// Long enough that no sign-in refused under it comes back on its own while the test runs.
constexpr const char* kLoginDelaySeconds = "3600";

class TwoProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    if (crm_api_program().empty()) GTEST_SKIP() << "needs the crm-api program (KCRM_CRM_API)";
    location_ = fresh_database(ProgramWorld::get().dir(), "two-" + core::new_uuid());
    db_ = std::make_unique<store::Database>(location_);
    for (int i = 0; i < 2; ++i) {
      processes_.push_back(std::make_unique<ServeProcess>(
          location_, std::vector<std::string>{"--login-delay-seconds", kLoginDelaySeconds}));
    }
  }

  void TearDown() override {
    for (auto& process : processes_) {
      ProgramRun stopped = process->stop();
      EXPECT_EQ(stopped.exit_code, 0) << stopped.output;
    }
  }

  Client client(std::size_t process) const {
    return Client(processes_.at(process)->port(), ProgramWorld::get().cert().string());
  }

  RacingStation racing_station() {
    return RacingStation([this](std::size_t process) { return client(process); }, processes_.size(),
                         new_station(*db_).first);
  }

  std::string location_;
  std::unique_ptr<store::Database> db_;
  std::vector<std::unique_ptr<ServeProcess>> processes_;
};

TEST_F(TwoProcesses, OneSlotIsBookedOnce) { expect_one_booking_of_a_slot(racing_station(), kRacers); }

TEST_F(TwoProcesses, OnePaymentPerToken) { expect_one_payment_per_token(racing_station(), kRacers); }

TEST_F(TwoProcesses, TheLastUnitsOfStockGoOnceAndNeverBelowZero) {
  expect_the_last_units_go_once(racing_station(), kRacers, 3);
}

// Five failures of one phone from one address are free; every attempt counts as it starts, in the
// database, so a burst spread over both programs lets exactly five through.
TEST_F(TwoProcesses, SignInFailuresCountAcrossBoth) {
  const seed::Credential who = new_account(*db_, "SERVICE");
  const json wrong = {{"phone", who.phone}, {"password", "wrong-" + core::new_password()}};
  auto replies = race(kRacers, processes_.size(),
                      [&](std::size_t process) { return client(process).post_json("/auth/password/login", wrong); });
  int refused = 0;
  int limited = 0;
  for (const Reply& reply : replies) {
    if (reply.status == 401 && reply.json()["error"] == "INVALID_CREDENTIALS") ++refused;
    if (reply.status == 429 && reply.json()["error"] == "RATE_LIMITED") ++limited;
  }
  EXPECT_EQ(refused, 5);
  EXPECT_EQ(limited, kRacers - 5);
  // Now even the right password waits, on either program.
  const json right = {{"phone", who.phone}, {"password", who.password}};
  for (std::size_t process = 0; process < processes_.size(); ++process) {
    Reply reply = client(process).post_json("/auth/password/login", right);
    EXPECT_EQ(reply.status, 429) << process << " " << reply.body;
  }
  // Another phone from the same address is not held back.
  const seed::Credential other = new_account(*db_, "SERVICE");
  EXPECT_EQ(client(1).post_json("/auth/password/login", {{"phone", other.phone}, {"password", other.password}}).status,
            200);
}

}  // namespace
}  // namespace crmapi::testing
