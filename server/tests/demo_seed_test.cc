/*
 * Checks the demo seeder by seeding fresh databases and asserting invariants through single-value
 * SQL queries. Each test gets its own temporary directory from the fixture. `seeded` builds and
 * fills a database there, and `scalar` reads the first column of a query's first row. The checks
 * compare a plain seed with one carrying 600 history orders, and verify that stock, procurement
 * and register rows add up and cover every listed status. Several checks require at least one row
 * of a kind, so the invariants are not met merely because the tables are empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/crypto.h"
#include "core/time.h"
#include "seed/demo_station.h"
#include "store/db.h"
#include "tests/test_database.h"

namespace crmapi {
namespace {

class DemoSeed : public ::testing::Test {
 protected:
  void SetUp() override {
    // A UUID in the directory name keeps concurrent runs apart; TearDown removes the directory and
    // everything created in it.
    dir_ = std::filesystem::temp_directory_path() / ("kcrm-seed-" + core::new_uuid());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // history_orders doubles as the database name suffix, so seeded(0) and seeded(600) in one test
  // get separate databases. The database is returned even when seeding fails; the failed EXPECT is
  // recorded and the later checks still run.
  std::unique_ptr<store::Database> seeded(int history_orders) {
    auto db = std::make_unique<store::Database>(testing::fresh_database(dir_, std::to_string(history_orders)));
    auto lease = db->lease();
    auto result = seed::seed_demo(*lease, core::now_ms(), seed::DemoSize{history_orders});
    // error() is read only when result is false.
    EXPECT_TRUE(result) << (result ? "" : result.error());
    return db;
  }

  // A query that yields no row fails the EXPECT, but the value is still read and returned.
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
  // Two databases are compared: the large one must have exactly 600 more orders but the same count
  // of orders not CLOSED or CANCELLED, so every history order is finished.
  auto plain = seeded(0);
  auto large = seeded(600);
  const std::string orders = "SELECT COUNT(*) FROM work_orders";
  EXPECT_EQ(scalar(*large, orders), scalar(*plain, orders) + 600);
  EXPECT_EQ(scalar(*large, "SELECT COUNT(*) FROM work_orders WHERE status NOT IN ('CLOSED', 'CANCELLED')"),
            scalar(*plain, "SELECT COUNT(*) FROM work_orders WHERE status NOT IN ('CLOSED', 'CANCELLED')"));

  // Numbers are unique, grow with time over the history (the month before today), and the next one follows the last.
  EXPECT_EQ(scalar(*large, "SELECT COUNT(DISTINCT number) FROM work_orders"), scalar(*large, orders));
  // Counts pairs where the earlier-created order carries the larger number, limited to a later
  // order older than 29 days (seconds times 1000 gives milliseconds). For example, an order from
  // day -40 numbered 10 and one from day -35 numbered 9 would count as 1.
  EXPECT_EQ(scalar(*large, "SELECT COUNT(*) FROM work_orders a JOIN work_orders b "
                           "ON a.created_at < b.created_at AND a.number > b.number "
                           "WHERE b.created_at < CAST(strftime('%s', 'now', '-29 days') AS INTEGER) * 1000"),
            0);
  // For example, if the highest number is 612 the station must hand out 613 next.
  EXPECT_EQ(scalar(*large, "SELECT next_order_number FROM stations"),
            scalar(*large, "SELECT MAX(number) + 1 FROM work_orders"));

  // Closed orders are paid in full; leads still point at the visits of their own customers.
  EXPECT_EQ(scalar(*large, "SELECT COUNT(*) FROM work_orders WHERE status = 'CLOSED' AND paid_rub <= 0"), 0);
  // IS NOT compares null-safely, so a lead with no customer whose appointment has one also counts
  // as a mismatch.
  EXPECT_EQ(scalar(*large, "SELECT COUNT(*) FROM leads l JOIN appointments a ON a.id = l.appointment_id "
                           "WHERE a.customer_id IS NOT l.customer_id"),
            0);
  // Equal counts in both databases mean the history added no leads pointing at appointments.
  EXPECT_EQ(scalar(*large, "SELECT COUNT(*) FROM leads WHERE appointment_id IS NOT NULL"),
            scalar(*plain, "SELECT COUNT(*) FROM leads WHERE appointment_id IS NOT NULL"));
}

TEST_F(DemoSeed, StockAddsUpFromItsMovementsAndReservations) {
  auto db = seeded(0);
  // Exactly ten distinct categories and none outside the ten listed means each listed category
  // occurs.
  EXPECT_EQ(scalar(*db, "SELECT COUNT(DISTINCT category) FROM stock_items"), 10);
  EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM stock_items WHERE category NOT IN ('FILTERS', 'BRAKES', 'IGNITION', 'OILS', "
                        "'SUSPENSION', 'ENGINE', 'ELECTRICAL', 'BODY', 'CONSUMABLES', 'OTHER')"),
            0);
  // On hand is the sum of the movements; reserved is the sum of reservations on open work orders.
  EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM stock_items s WHERE s.on_hand <> (SELECT COALESCE(SUM(on_hand_delta), 0) "
                        "FROM stock_movements m WHERE m.item_id = s.id)"),
            0);
  // Only reservations still RESERVED on orders that are OPEN, IN_PROGRESS or READY count. COALESCE
  // makes an item with none expect zero reserved.
  EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM stock_items s WHERE s.reserved <> (SELECT COALESCE(SUM(r.quantity), 0) "
                        "FROM stock_reservations r JOIN work_orders w ON w.id = r.order_id WHERE r.item_id = s.id "
                        "AND r.status = 'RESERVED' AND w.status IN ('OPEN', 'IN_PROGRESS', 'READY'))"),
            0);
  // These lower bounds require reservations, inactive items, items with nothing available and open
  // purchase orders, so the sums above are not checked only on trivial data.
  EXPECT_GT(scalar(*db, "SELECT SUM(reserved) FROM stock_items"), 0);
  EXPECT_GT(scalar(*db, "SELECT COUNT(*) FROM stock_items WHERE active = 0"), 0);
  EXPECT_GT(scalar(*db, "SELECT COUNT(*) FROM stock_items WHERE on_hand - reserved <= 0 AND active = 1"), 0);
  EXPECT_GT(scalar(*db, "SELECT COUNT(*) FROM purchase_orders WHERE status = 'ORDERED'"), 0);
}

TEST_F(DemoSeed, ProcurementLedgerHoldsEveryStatusAndStaysConsistent) {
  auto db = seeded(0);
  // Each table and status pair must have at least one row; a failure names the pair.
  struct Case {
    const char* table;
    const char* status;
  } cases[] = {
      {"purchase_orders", "ORDERED"},          {"purchase_orders", "PARTIAL"}, {"purchase_orders", "RECEIVED"},
      {"purchase_orders", "CANCELLED"},        {"return_documents", "AWAITING_REFUND"},
      {"return_documents", "PARTIAL"},         {"return_documents", "SETTLED"},
  };
  for (const Case& c : cases) {
    EXPECT_GT(scalar(*db, std::string("SELECT COUNT(*) FROM ") + c.table + " WHERE status = '" + c.status + "'"), 0)
        << c.table << " " << c.status;
  }
  // A cancelled order keeps what it received; no line got more than ordered, no batch gave more than it had.
  EXPECT_GT(scalar(*db, "SELECT COUNT(*) FROM purchase_orders p JOIN purchase_order_lines l ON l.purchase_order_id = p.id "
                        "WHERE p.status = 'CANCELLED' AND l.received_qty > 0"), 0);
  // Checked per line: received stays within ordered, and returned within received.
  EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM purchase_order_lines WHERE received_qty > quantity OR returned_qty > received_qty"), 0);
  EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM stock_batches WHERE received_qty - returned_qty - consumed_qty < 0"), 0);
  // Documents hold what their refunds add up to; one was matched with a bank statement row.
  EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM return_documents d WHERE credited_rub <> "
                        "(SELECT COALESCE(SUM(amount_rub), 0) FROM return_refunds r WHERE r.document_id = d.id)"), 0);
  EXPECT_GT(scalar(*db, "SELECT COUNT(*) FROM return_refunds WHERE source = 'BANK_CSV'"), 0);
  // Counts with a shortage and a surplus, each with its movement.
  EXPECT_GT(scalar(*db, "SELECT COUNT(*) FROM stock_counts WHERE delta < 0 AND movement_id IS NOT NULL"), 0);
  EXPECT_GT(scalar(*db, "SELECT COUNT(*) FROM stock_counts WHERE delta > 0 AND movement_id IS NOT NULL"), 0);
  // An item whose latest delivery came at another price than the one before it.
  EXPECT_GT(scalar(*db, "WITH ranked AS (SELECT item_id, unit_cost_rub, ROW_NUMBER() OVER (PARTITION BY item_id "
                        "ORDER BY created_at DESC, rowid DESC) AS n FROM stock_batches) "
                        "SELECT COUNT(*) FROM ranked a JOIN ranked b ON b.item_id = a.item_id AND b.n = 2 "
                        "WHERE a.n = 1 AND a.unit_cost_rub <> b.unit_cost_rub"), 0);
}

TEST_F(DemoSeed, RegistersHoldEveryKindAndStatusWithTheStationsOwnReferences) {
  auto db = seeded(0);
  struct Case {
    const char* kind;
    const char* status;
  } cases[] = {
      {"VIN_REFERENCE", "ACTIVE"}, {"LABOR_NORM", "ACTIVE"},     {"FISCAL_PREP", "DRAFT"},  {"COMMUNICATION", "LOGGED"},
      {"DIAGNOSTIC", "OPEN"},      {"DIAGNOSTIC", "RESOLVED"},   {"WARRANTY", "OPEN"},      {"WARRANTY", "IN_REVIEW"},
      {"WARRANTY", "APPROVED"},    {"WARRANTY", "REJECTED"},     {"WARRANTY", "CLOSED"},    {"LOYALTY", "POSTED"},
      {"DOCUMENT", "DRAFT"},       {"DOCUMENT", "READY_INTERNAL"}, {"MARKING", "REGISTERED"}, {"LOCATION", "APPLIED"},
  };
  for (const Case& c : cases) {
    EXPECT_GT(scalar(*db, std::string("SELECT COUNT(*) FROM module_records WHERE kind = '") + c.kind + "' AND status = '" + c.status + "'"), 0)
        << c.kind << " " << c.status;
  }
  // Warranty claims only on closed orders, loyalty balances never below zero, references of the same station.
  EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM module_records m JOIN work_orders w ON w.id = m.order_id "
                        "WHERE m.kind = 'WARRANTY' AND w.status <> 'CLOSED'"), 0);
  // Points are summed per customer, and HAVING keeps only customers whose balance is negative.
  EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM (SELECT customer_id FROM module_records WHERE kind = 'LOYALTY' "
                        "GROUP BY customer_id HAVING SUM(points) < 0)"), 0);
  // Any record whose work order belongs to another station counts here.
  EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM module_records m JOIN work_orders w ON w.id = m.order_id WHERE w.station_id <> m.station_id"), 0);
}

}  // namespace
}  // namespace crmapi
