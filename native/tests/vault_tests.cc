/*
 * Tests the session vault over a fake credential store that can be made to fail one operation. A
 * parameterized table maps each failing operation, with or without a stored token, to the token
 * attached to requests and to the errors of store and read-back. Plain tests then check that clear
 * swallows failures, which service and account are used, and the token character rule.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/fake/credential_store_fake.h"
#include "support/param_cases.h"
#include "vault/session_token.h"
#include "vault/session_vault.h"

namespace {

using kcrm::platform::FakeCredentialStore;
using kcrm::platform::StoreOperation;
using kcrm::testing::shown;
using kcrm::vault::SessionVault;

// The vault keeps its secret under this service, in the account "session".
constexpr const char* kService = "ru.kalderovin.crm";
// These messages are compared exactly with the errors the vault returns.
constexpr const char* kUnavailable = "Недоступно защищённое хранилище Windows";
constexpr const char* kWriteFailed = "Не удалось сохранить сеанс в Windows";
constexpr const char* kReadBackFailed = "Не удалось прочитать сохранённый сеанс Windows";

// Each row's name becomes the test name through CaseName, and a null error pointer means that call
// must succeed.
struct FailureCase {
  const char* name;
  std::optional<StoreOperation> failing;
  bool token_stored;
  // expected outcomes per user of the vault; nullptr means success
  std::optional<std::string> attached;  // token attached to a relayed call
  const char* store_error;
  const char* read_back_error;
};

// The final return covers values outside the listed enumerators.
const char* operation_name(StoreOperation operation) {
  switch (operation) {
    case StoreOperation::Open: return "open";
    case StoreOperation::Read: return "read";
    case StoreOperation::Write: return "write";
    case StoreOperation::Remove: return "remove";
  }
  return "?";
}

// GoogleTest prints this for a failing case, and shown() keeps the UTF-8 messages readable.
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << (c.failing ? std::string(operation_name(*c.failing)) + " fails" : std::string("nothing fails"))
      << (c.token_stored ? ", a token stored" : ", no token stored")
      << "; attached " << shown(c.attached) << ", store error " << shown(c.store_error) << ", read-back error "
      << shown(c.read_back_error);
}

class VaultFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(VaultFailures, MapToTheRightMessageOrToSilence) {
  const FailureCase& c = GetParam();
  FakeCredentialStore store;
  if (c.token_stored) store.set_secret(kService, "session", "stored-token");
  if (c.failing) store.fail_on(*c.failing);
  const SessionVault vault(store, kService);

  EXPECT_EQ(vault.token_for_request(), c.attached);

  // Read-back is only checked in the rows where it must fail: open or read fails, or nothing is
  // stored.
  if (c.failing == StoreOperation::Read || c.failing == StoreOperation::Open || !c.token_stored) {
    // read back without a preceding store
    const auto read_back = vault.read_back();
    ASSERT_FALSE(read_back.ok());
    EXPECT_EQ(read_back.error(), c.read_back_error);
  }

  // Store is tried in every row. For example, write_fails still attaches the old token but reports
  // the write error here.
  const auto stored = vault.store("new-token");
  if (c.store_error) {
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error(), c.store_error);
  } else {
    ASSERT_TRUE(stored.ok()) << stored.error();
    EXPECT_EQ(store.secret(kService, "session"), "new-token");
  }

  vault.clear();  // never reports anything
}

// delete_fails expects the same outcomes as healthy, since none of these calls depends on removal.
INSTANTIATE_TEST_SUITE_P(
    Table, VaultFailures,
    ::testing::Values(
        FailureCase{"healthy", std::nullopt, true, "stored-token", nullptr, nullptr},
        FailureCase{"empty", std::nullopt, false, std::nullopt, nullptr, kReadBackFailed},
        FailureCase{"open_fails", StoreOperation::Open, true, std::nullopt, kUnavailable, kUnavailable},
        FailureCase{"read_fails", StoreOperation::Read, true, std::nullopt, nullptr, kReadBackFailed},
        FailureCase{"write_fails", StoreOperation::Write, true, "stored-token", kWriteFailed, nullptr},
        FailureCase{"delete_fails", StoreOperation::Remove, true, "stored-token", nullptr, nullptr}),
    kcrm::testing::CaseName{});

// Open and remove failures during clear leave "t1" in place. Once the store recovers, the last
// clear removes it.
TEST(SessionVault, ClearDeletesAndIgnoresEveryFailure) {
  FakeCredentialStore store;
  const SessionVault vault(store, kService);
  vault.clear();  // nothing stored
  ASSERT_TRUE(vault.store("t1").ok());
  for (const auto operation : {StoreOperation::Open, StoreOperation::Remove}) {
    store.fail_on(operation);
    vault.clear();
    store.recover(operation);
    EXPECT_EQ(store.secret(kService, "session"), "t1");
  }
  vault.clear();
  EXPECT_EQ(store.secret(kService, "session"), std::nullopt);
  EXPECT_EQ(vault.token_for_request(), std::nullopt);
}

TEST(SessionVault, UsesTheServiceAndTheSessionAccount) {
  FakeCredentialStore store;
  const SessionVault vault(store, kService);
  ASSERT_TRUE(vault.store("abc").ok());
  EXPECT_EQ(store.secret(kService, "session"), "abc");
  EXPECT_EQ(vault.read_back().value(), "abc");
}

// Tokens of 1 to 1023 characters made of letters, digits and % - . _ ~ must pass. Empty, 1024
// characters, a space, ;, a newline, =, + and non-ASCII text must fail.
TEST(SessionToken, Rule) {
  const std::string longest(1023, 'a');
  for (const std::string& ok : {std::string("a"), std::string("AZaz09%-._~"), longest}) {
    EXPECT_TRUE(kcrm::vault::is_valid_session_token(ok)) << ok;
  }
  for (const std::string& bad : {std::string(""), longest + "a", std::string("a b"), std::string("a;b"),
                                 std::string("a\nb"), std::string("a=b"), std::string("токен"), std::string("a+b")}) {
    EXPECT_FALSE(kcrm::vault::is_valid_session_token(bad)) << bad;
  }
}

}  // namespace
