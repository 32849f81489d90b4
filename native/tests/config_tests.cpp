/*
 * Checks build_app_context and check_command against the same expected values as the named tables
 * in config_tests.cc. Here the rows have no name and no PrintTo, so gtest labels generated cases
 * by index and prints a failing row as raw bytes.
 */
#include <gtest/gtest.h>

#include "base/base64.h"
#include "config/app_context.h"
#include "config/permissions.h"

namespace {

using kcrm::config::check_command;
using kcrm::config::Permission;

// The context is built fresh for this test, and every value is compared exactly.
TEST(AppContext, CarriesIdentityWindowAndUpdaterSettings) {
  const auto context = kcrm::config::build_app_context();
  ASSERT_TRUE(context.ok()) << context.error();
  EXPECT_EQ(context->identity.product_name, "КАЛДЕРОВИН CRM");
  EXPECT_EQ(context->identity.version_text, "0.3.12");
  EXPECT_EQ(context->identity.identifier, "ru.kalderovin.crm");
  EXPECT_EQ(context->window.label, "main");
  EXPECT_EQ(context->window.title, "КАЛДЕРОВИН CRM");
  EXPECT_EQ(context->window.width, 1440);
  EXPECT_EQ(context->window.min_height, 650);
  ASSERT_EQ(context->updater.endpoints.size(), 1u);
  EXPECT_TRUE(context->updater.endpoints[0].ends_with("/updates/crm/latest.json"));
  EXPECT_TRUE(context->updater.endpoints[0].starts_with("https://"));
  EXPECT_EQ(context->updater.pubkey.size(), 152u);
  // Strict decoding must accept the whole key, and its text must begin with the key file's comment
  // header.
  const auto key_file = kcrm::decode_base64_strict(context->updater.pubkey);
  ASSERT_TRUE(key_file.has_value());
  EXPECT_TRUE(key_file->starts_with("untrusted comment:"));
  EXPECT_TRUE(context->assets.serve("/index.html").ok());
  EXPECT_EQ(context->capability->identifier, "kalderovin-crm-desktop");
}

// One row: window label, command, url (empty where the command takes none) and the expected
// decision.
struct PermissionCase {
  const char* window;
  const char* command;
  const char* url;
  Permission expected;
};

class CommandPermissions : public ::testing::TestWithParam<PermissionCase> {};

// The command and url are appended to the failure message because the case label gives only an
// index.
TEST_P(CommandPermissions, FollowTheCapability) {
  const auto& c = GetParam();
  EXPECT_EQ(check_command(c.window, c.command, c.url), c.expected) << c.command << " " << c.url;
}

// With no name generator, cases appear as Table/CommandPermissions.FollowTheCapability/N, where N
// is the position in this list. For example, 6 is plugin:window|close and 22 is the command with a
// trailing space.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandPermissions,
    ::testing::Values(PermissionCase{"main", "crm_api_request", "", Permission::Allowed},
                      PermissionCase{"main", "restart_desktop_app", "", Permission::Allowed},
                      PermissionCase{"main", "plugin:window|show", "", Permission::Allowed},
                      PermissionCase{"main", "plugin:window|unminimize", "", Permission::Allowed},
                      PermissionCase{"main", "plugin:window|set_focus", "", Permission::Allowed},
                      PermissionCase{"main", "plugin:window|is_visible", "", Permission::Allowed},
                      PermissionCase{"main", "plugin:window|close", "", Permission::Refused},
                      PermissionCase{"main", "plugin:window|set_size", "", Permission::Refused},
                      PermissionCase{"main", "plugin:window|create", "", Permission::Refused},
                      PermissionCase{"main", "plugin:notification|is_permission_granted", "", Permission::Allowed},
                      PermissionCase{"main", "plugin:notification|notify", "", Permission::Allowed},
                      PermissionCase{"main", "plugin:updater|check", "", Permission::Refused},
                      PermissionCase{"main", "plugin:updater|download_and_install", "", Permission::Refused},
                      PermissionCase{"main", "plugin:opener|open_url", "https://kalderovin.ru/help", Permission::Allowed},
                      PermissionCase{"main", "plugin:opener|open_url", "http://example.com", Permission::Allowed},
                      PermissionCase{"main", "plugin:opener|open_url", "mailto:sto@example.com", Permission::Allowed},
                      PermissionCase{"main", "plugin:opener|open_url", "tel:+79990000000", Permission::Allowed},
                      PermissionCase{"main", "plugin:opener|open_url", "file:///etc/passwd", Permission::Refused},
                      PermissionCase{"main", "plugin:opener|open_url", "javascript:alert(1)", Permission::Refused},
                      PermissionCase{"main", "plugin:opener|open_url", "", Permission::Refused},
                      PermissionCase{"main", "plugin:opener|open_path", "/tmp", Permission::Refused},
                      PermissionCase{"other", "plugin:window|show", "", Permission::Refused},
                      PermissionCase{"main", "plugin:window|show ", "", Permission::Refused}));

}  // namespace
