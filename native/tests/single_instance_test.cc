/*
 * Exercises UnixSingleInstance: the first acquire in a folder becomes Primary and receives,
 * through its callback, the arguments and working folder of each later launch. Later launches run
 * in forked children and must report Secondary. Further cases show that a lock freed by a hard
 * kill or by release() lets the next launch become Primary even when the socket file remains. A
 * lock holder without a socket makes a later launch fail with a message.
 */
#include "platform/linux/single_instance_unix.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

#include "support/temp_files.h"

namespace kcrm::platform {
namespace {

constexpr const char* kName = "test.kalderovin.crm";

class SingleInstanceTest : public ::testing::Test {
 protected:
  // Runs `role_check` in a child process as a second launch; returns the child's exit code.
  int second_launch(const HandOver& mine) {
    // The second launch runs in its own process, as a real later start would.
    pid_t child = ::fork();
    if (child == 0) {
      UnixSingleInstance later(dir, kName);
      auto role = later.acquire(mine, nullptr);
      ::_exit(role.ok() && *role == InstanceRole::Secondary ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // -1 when the child did not exit normally, for example when it was ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Directly under /tmp: the socket path must stay within the 108 bytes of sun_path.
  kcrm::testing::TemporaryFolder folder{"kcrm-single-", "/tmp"};
  // Declared after folder, so it is initialised from the folder already created.
  const std::string dir = folder.path().string();
};

TEST_F(SingleInstanceTest, SecondLaunchHandsOverToThePrimary) {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<HandOver> received;
  UnixSingleInstance first(dir, kName);
  // The callback can run on another thread, so the list is filled under the mutex and the waiter
  // is woken.
  auto role = first.acquire({{"kalderovin-crm"}, "/"}, [&](HandOver handed) {
    std::lock_guard lock(mutex);
    received.push_back(std::move(handed));
    arrived.notify_all();
  });
  ASSERT_TRUE(role.ok()) << role.error();
  ASSERT_EQ(*role, InstanceRole::Primary);

  // Non-ASCII arguments and a non-ASCII folder must arrive unchanged.
  EXPECT_EQ(second_launch({{"kalderovin-crm", "--flag", "Заказ № 5"}, "/home/станция"}), 0);
  EXPECT_EQ(second_launch({{"kalderovin-crm"}, ""}), 0);

  std::unique_lock lock(mutex);
  // Waits at most five seconds for both hand-overs, which are expected in launch order.
  ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(5), [&] { return received.size() == 2; }));
  EXPECT_EQ(received[0].args, (std::vector<std::string>{"kalderovin-crm", "--flag", "Заказ № 5"}));
  EXPECT_EQ(received[0].working_dir, "/home/станция");
  EXPECT_EQ(received[1].args, std::vector<std::string>{"kalderovin-crm"});
}

TEST_F(SingleInstanceTest, APrimaryKilledHardLeavesTheWayFree) {
  int ready[2];
  // The pipe lets the parent wait until the child has become Primary before killing it.
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    UnixSingleInstance first(dir, kName);
    auto role = first.acquire({}, nullptr);
    char byte = role.ok() && *role == InstanceRole::Primary ? 'P' : 'S';
    [[maybe_unused]] auto n = ::write(ready[1], &byte, 1);
    // The child keeps its instance, and with it the lock, until it is killed.
    for (;;) ::pause();
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'P');
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);

  // The socket file of the dead primary is still there; the lock is not.
  EXPECT_TRUE(std::filesystem::exists(dir + "/" + kName + ".sock"));
  // The new instance must take the lock even though the dead primary's socket file is still
  // present.
  UnixSingleInstance next(dir, kName);
  auto role = next.acquire({}, nullptr);
  ASSERT_TRUE(role.ok()) << role.error();
  EXPECT_EQ(*role, InstanceRole::Primary);
  // A later launch must then reach this new primary.
  EXPECT_EQ(second_launch({{"again"}, "/"}), 0);
}

TEST_F(SingleInstanceTest, ReleaseLetsTheNextLaunchBecomePrimary) {
  UnixSingleInstance first(dir, kName);
  ASSERT_EQ(*first.acquire({}, nullptr), InstanceRole::Primary);
  first.release();
  UnixSingleInstance next(dir, kName);
  auto role = next.acquire({}, nullptr);
  ASSERT_TRUE(role.ok()) << role.error();
  EXPECT_EQ(*role, InstanceRole::Primary);
}

TEST_F(SingleInstanceTest, ASilentLockHolderIsReportedNotWaitedForever) {
  // Someone holds the lock but never listens (a hung primary): the later launch gives up with a text.
  UnixSingleInstance holder(dir, kName);
  ASSERT_EQ(*holder.acquire({}, nullptr), InstanceRole::Primary);
  // Without its socket file the holder cannot be reached, although it still holds the lock.
  std::filesystem::remove(dir + "/" + kName + ".sock");
  UnixSingleInstance later(dir, kName);
  auto role = later.acquire({}, nullptr);
  ASSERT_FALSE(role.ok());
  EXPECT_NE(role.error().find("running instance"), std::string::npos);
}

}  // namespace
}  // namespace kcrm::platform
