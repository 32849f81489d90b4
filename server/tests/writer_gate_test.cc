/*
 * Tests how the database lets write transactions through one at a time. Each test gets its own
 * SQLite file holding a one-row counter. increment reads the value and writes it back plus one, so
 * two writers that overlap would lose a count. The tests check three things: many threads of
 * immediate transactions all commit; a commit, a rollback or an error each let the next writer in;
 * and a waiting writer starts after the holder commits and sees its write.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "core/crypto.h"
#include "store/db.h"

namespace crmapi::testing {
namespace {

namespace fs = std::filesystem;

// A database file of its own with one counter row.
class WriterGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A uuid in the folder name keeps each test's database apart from the others.
    dir_ = fs::temp_directory_path() / ("kcrm-writers-" + core::new_uuid());
    fs::create_directories(dir_);
    db_ = std::make_unique<store::Database>((dir_ / "station.sqlite").string());
    auto connection = db_->lease();
    connection->exec("CREATE TABLE counter (value INTEGER NOT NULL); INSERT INTO counter VALUES (0);");
  }
  void TearDown() override {
    db_.reset();
    fs::remove_all(dir_);
  }

  std::int64_t counter() {
    auto connection = db_->lease();
    auto query = connection->prepare("SELECT value FROM counter");
    query.step();
    std::int64_t value = query.integer(0);
    query.run();
    return value;
  }

  // Read, then write: two writers inside at once would lose an increment.
  static void increment(store::Connection& connection) {
    auto read = connection.prepare("SELECT value FROM counter");
    read.step();
    std::int64_t value = read.integer(0);
    read.run();
    connection.prepare("UPDATE counter SET value = ?1").bind(1, value + 1).run();
  }

  fs::path dir_;
  std::unique_ptr<store::Database> db_;
};

TEST_F(WriterGateTest, CollidingWritersOfManyThreadsAllCommit) {
  // 8 threads of 40 immediate transactions each must leave the counter at exactly 320.
  constexpr int kThreads = 8;
  constexpr int kWritesEach = 40;
  std::vector<std::future<void>> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.push_back(std::async(std::launch::async, [this] {
      for (int i = 0; i < kWritesEach; ++i) {
        auto connection = db_->lease();
        store::Transaction tx(*connection, store::TxMode::Immediate);
        increment(*connection);
        tx.commit();
      }
    }));
  }
  for (auto& writer : writers) writer.get();  // rethrows a writer's DbError
  EXPECT_EQ(counter(), kThreads * kWritesEach);
}

TEST_F(WriterGateTest, AnEndedWriteLetsTheNextWriterIn) {
  // Each way a write transaction ends must open the way for another connection's write.
  struct Case {
    const char* name;
    int kept;  // increments the first write keeps
    // Performs the whole first write: it opens a transaction on the connection and ends it in the
    // case's own way.
    void (*end)(store::Connection&);
  };
  const Case cases[] = {
      {"committed", 1,
       [](store::Connection& c) {
         store::Transaction tx(c, store::TxMode::Immediate);
         increment(c);
         tx.commit();
       }},
      {"rolled back", 0,
       [](store::Connection& c) {
         store::Transaction tx(c, store::TxMode::Immediate);
         // The transaction leaves scope without a commit, so the increment is undone and kept is
         // 0.
         increment(c);
       }},
      {"left by an error", 0,
       [](store::Connection& c) {
         try {
           store::Transaction tx(c, store::TxMode::Immediate);
           // The failing statement throws inside the transaction's scope, so the destructor ends
           // the transaction during unwinding.
           c.exec("INSERT INTO missing_table VALUES (1)");
         } catch (const store::DbError&) {
         }
       }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    std::int64_t before = counter();
    auto first = db_->lease();
    each.end(*first);
    // Another connection on another thread: it would wait out the gate's whole limit and fail if the
    // first had not left it.
    std::async(std::launch::async, [this] {
      auto second = db_->lease();
      store::Transaction tx(*second, store::TxMode::Immediate);
      increment(*second);
      tx.commit();
    }).get();
    // In the committed case, before 0 gives 0 + 1 + 1 = 2. The counter carries over from one case
    // to the next.
    EXPECT_EQ(counter(), before + each.kept + 1);
  }
}

TEST_F(WriterGateTest, AWaitingWriterGoesInWhenTheHolderCommitsAndSeesItsWrite) {
  auto holder = db_->lease();
  auto tx = std::make_unique<store::Transaction>(*holder, store::TxMode::Immediate);
  // The holder's increment to 1 is still uncommitted when the waiter starts.
  increment(*holder);
  std::promise<void> started;
  auto waiter = std::async(std::launch::async, [this, &started] {
    auto connection = db_->lease();
    // This only shows that the waiter holds its connection. Whether or not it is already blocked
    // when commit runs, its immediate transaction cannot begin before the holder's commit, so it
    // must read 1.
    started.set_value();
    store::Transaction wait_tx(*connection, store::TxMode::Immediate);
    auto read = connection->prepare("SELECT value FROM counter");
    read.step();
    std::int64_t seen = read.integer(0);
    read.run();
    wait_tx.commit();
    return seen;
  });
  started.get_future().wait();
  tx->commit();
  EXPECT_EQ(waiter.get(), 1);
}

}  // namespace
}  // namespace crmapi::testing
