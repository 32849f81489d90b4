#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/crypto.h"
#include "core/time.h"
#include "seed/demo_station.h"
#include "store/db.h"

namespace crmapi {
namespace {

class DemoSeed : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("kcrm-seed-" + core::new_uuid());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::unique_ptr<store::Database> seeded(int history_orders) {
    auto db = std::make_unique<store::Database>((dir_ / (std::to_string(history_orders) + ".sqlite")).string());
    auto lease = db->lease();
    auto result = seed::seed_demo(*lease, core::now_ms(), seed::DemoSize{history_orders});
    EXPECT_TRUE(result) << (result ? "" : result.error());
    return db;
  }

  static std::int64_t scalar(store::Database& db, const std::string& sql) {
    auto lease = db.lease();
    auto query = lease->prepare(sql);
    EXPECT_TRUE(query.step()) << sql;
    std::int64_t value = query.integer(0);
    query.run();
    return value;
  }

  std::filesystem::path dir_;
};

TEST_F(DemoSeed, HistoryAddsFinishedOrdersBeforeTheDemoScheduleWithoutDisturbingIt) {
  auto plain = seeded(0);
  auto large = seeded(600);
  const std::string orders = "SELECT COUNT(*) FROM work_orders";
  EXPECT_EQ(scalar(*large, orders), scalar(*plain, orders) + 600);
  EXPECT_EQ(scalar(*large, "SELECT COUNT(*) FROM work_orders WHERE status NOT IN ('CLOSED', 'CANCELLED')"),
            scalar(*plain, "SELECT COUNT(*) FROM work_orders WHERE status NOT IN ('CLOSED', 'CANCELLED')"));

  // Numbers are unique, grow with time over the history (the month before today), and the next one follows the last.
  EXPECT_EQ(scalar(*large, "SELECT COUNT(DISTINCT number) FROM work_orders"), scalar(*large, orders));
  EXPECT_EQ(scalar(*large, "SELECT COUNT(*) FROM work_orders a JOIN work_orders b "
                           "ON a.created_at < b.created_at AND a.number > b.number "
                           "WHERE b.created_at < (strftime('%s', 'now', '-29 days') * 1000)"),
            0);
  EXPECT_EQ(scalar(*large, "SELECT next_order_number FROM stations"),
            scalar(*large, "SELECT MAX(number) + 1 FROM work_orders"));

  // Closed orders are paid in full; leads still point at the visits of their own customers.
  EXPECT_EQ(scalar(*large, "SELECT COUNT(*) FROM work_orders WHERE status = 'CLOSED' AND paid_rub <= 0"), 0);
  EXPECT_EQ(scalar(*large, "SELECT COUNT(*) FROM leads l JOIN appointments a ON a.id = l.appointment_id "
                           "WHERE a.customer_id IS NOT l.customer_id"),
            0);
  EXPECT_EQ(scalar(*large, "SELECT COUNT(*) FROM leads WHERE appointment_id IS NOT NULL"),
            scalar(*plain, "SELECT COUNT(*) FROM leads WHERE appointment_id IS NOT NULL"));
}

}  // namespace
}  // namespace crmapi
