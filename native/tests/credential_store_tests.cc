// The Secret Service backend against a real keyring daemon (run by tests/with_keyring.sh inside
// its own D-Bus session), and without any bus at all.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "platform/credential_store.h"

namespace {

// Service name under which every entry in these tests is opened. "session" and "other" are
// separate accounts within it.
constexpr const char* kService = "ru.kalderovin.crm.test";

// Skipped unless KCRM_TEST_KEYRING is set. It first removes the entry so a leftover from an
// earlier run cannot affect the empty read. It then expects a second write to replace the first,
// another account to stay empty and a repeated remove to succeed.
TEST(SecretServiceStore, WritesReadsReplacesAndDeletes) {
  if (!std::getenv("KCRM_TEST_KEYRING")) GTEST_SKIP() << "needs the keyring session of tests/with_keyring.sh";
  const auto store = kcrm::platform::make_system_credential_store();
  auto entry = store->open(kService, "session");
  ASSERT_TRUE(entry.ok()) << entry.error();
  ASSERT_TRUE((*entry)->remove().ok());
  auto empty = (*entry)->read();
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(*empty, std::nullopt);

  ASSERT_TRUE((*entry)->write("first-token").ok());
  ASSERT_TRUE((*entry)->write("second-token").ok());
  auto again = store->open(kService, "session");  // a fresh handle sees the replacement
  ASSERT_TRUE(again.ok());
  const auto read = (*again)->read();
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, "second-token");

  auto other_account = store->open(kService, "other");
  ASSERT_TRUE(other_account.ok());
  EXPECT_EQ((*other_account)->read().value(), std::nullopt);

  ASSERT_TRUE((*again)->remove().ok());
  EXPECT_EQ((*again)->read().value(), std::nullopt);
  EXPECT_TRUE((*again)->remove().ok());  // deleting nothing succeeds
}

// Points the session bus at a socket path that does not exist, so open must fail and return within
// ten seconds. setenv overwrites the variable without restoring it, so later tests in the same
// process also see the missing bus.
TEST(SecretServiceStore, FailsQuicklyWithoutASessionBus) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kcrm-test-bus", 1);
  const auto started = std::chrono::steady_clock::now();
  const auto entry = kcrm::platform::make_system_credential_store()->open(kService, "session");
  EXPECT_FALSE(entry.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
