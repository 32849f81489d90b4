/*
 * Checks the configuration layer. build_app_context must yield the product identity, main window
 * settings, one HTTPS update endpoint and an updater key that decodes as strict base64, along with
 * servable assets and the capability identifier. Two parameterised tables then pin check_command's
 * decision for each window, command and URL, and origin_host's split of an origin into host and
 * port. A null host in the second table marks a refusal. Each row's name labels its generated test
 * through CaseName, and PrintTo makes failures readable.
 */
#include <gtest/gtest.h>

#include "base/base64.h"
#include "config/app_context.h"
#include "config/origin_host.h"
#include "config/permissions.h"
#include "support/param_cases.h"

namespace {

using kcrm::config::check_command;
using kcrm::config::Permission;
using enum kcrm::config::Permission;
using kcrm::testing::shown;

// Values are expected exactly, so a change to the product settings must be reflected here.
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
  // The pubkey holds base64 of a whole key file rather than raw key bytes. Strict decoding must
  // succeed and yield text that begins with the "untrusted comment:" header line.
  const auto key_file = kcrm::decode_base64_strict(context->updater.pubkey);
  ASSERT_TRUE(key_file.has_value());
  EXPECT_TRUE(key_file->starts_with("untrusted comment:"));
  EXPECT_TRUE(context->assets.serve("/index.html").ok());
  EXPECT_EQ(context->capability->identifier, "kalderovin-crm-desktop");
}

// One row: name labels the test, window is the window label, and url is set only for opener
// commands and is empty otherwise.
struct PermissionCase {
  const char* name;
  const char* window;
  const char* command;
  const char* url;
  Permission expected;
};

// Prints the row's strings through shown and the expectation as a word.
void PrintTo(const PermissionCase& c, std::ostream* os) {
  *os << "window " << shown(c.window) << ", command " << shown(c.command) << ", url " << shown(c.url) << ": "
      << (c.expected == Allowed ? "allowed" : "refused");
}

class CommandPermissions : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(CommandPermissions, FollowTheCapability) {
  const auto& c = GetParam();
  EXPECT_EQ(check_command(c.window, c.command, c.url), c.expected) << c.command << " " << c.url;
}

// The rows show that is_visible is allowed for main, that a window other than "main" is refused
// even for show, and that a trailing space in the command is refused. Matching is therefore exact
// on both label and name.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandPermissions,
    ::testing::Values(
        PermissionCase{"api_request", "main", "crm_api_request", "", Allowed},
        PermissionCase{"restart", "main", "restart_desktop_app", "", Allowed},
        PermissionCase{"window_show", "main", "plugin:window|show", "", Allowed},
        PermissionCase{"window_unminimize", "main", "plugin:window|unminimize", "", Allowed},
        PermissionCase{"window_set_focus", "main", "plugin:window|set_focus", "", Allowed},
        PermissionCase{"window_is_visible", "main", "plugin:window|is_visible", "", Allowed},
        PermissionCase{"window_close", "main", "plugin:window|close", "", Refused},
        PermissionCase{"window_set_size", "main", "plugin:window|set_size", "", Refused},
        PermissionCase{"window_create", "main", "plugin:window|create", "", Refused},
        PermissionCase{"notification_permission", "main", "plugin:notification|is_permission_granted", "", Allowed},
        PermissionCase{"notification_notify", "main", "plugin:notification|notify", "", Allowed},
        PermissionCase{"updater_check", "main", "plugin:updater|check", "", Refused},
        PermissionCase{"updater_download_and_install", "main", "plugin:updater|download_and_install", "", Refused},
        PermissionCase{"open_https_url", "main", "plugin:opener|open_url", "https://kalderovin.ru/help", Allowed},
        PermissionCase{"open_http_url", "main", "plugin:opener|open_url", "http://example.com", Allowed},
        PermissionCase{"open_mailto_url", "main", "plugin:opener|open_url", "mailto:sto@example.com", Allowed},
        PermissionCase{"open_tel_url", "main", "plugin:opener|open_url", "tel:+79990000000", Allowed},
        PermissionCase{"open_file_url", "main", "plugin:opener|open_url", "file:///etc/passwd", Refused},
        PermissionCase{"open_javascript_url", "main", "plugin:opener|open_url", "javascript:alert(1)", Refused},
        PermissionCase{"open_empty_url", "main", "plugin:opener|open_url", "", Refused},
        PermissionCase{"open_path", "main", "plugin:opener|open_path", "/tmp", Refused},
        PermissionCase{"other_window", "other", "plugin:window|show", "", Refused},
        PermissionCase{"trailing_space_in_command", "main", "plugin:window|show ", "", Refused}),
    kcrm::testing::CaseName{});

// A null host marks an origin that origin_host must refuse, and port is then ignored.
struct OriginCase {
  const char* name;
  const char* origin;
  const char* host;  // none: refused
  int port;
};

// shown lets a null host print without dereferencing it.
void PrintTo(const OriginCase& c, std::ostream* os) { *os << shown(c.origin) << " -> " << shown(c.host) << ":" << c.port; }

class OriginHosts : public ::testing::TestWithParam<OriginCase> {};

// For a null host only the failure is checked, and the function returns before the host and port
// comparisons.
TEST_P(OriginHosts, SplitIntoHostAndPort) {
  const auto& c = GetParam();
  const auto parsed = kcrm::config::origin_host(c.origin);
  if (!c.host) {
    EXPECT_FALSE(parsed.ok()) << parsed->host;
    return;
  }
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed->host, c.host);
  EXPECT_EQ(parsed->port, c.port);
}

// The rows show that only https is accepted and that the port defaults to 443. An IPv6 host comes
// back without its brackets. A path, a user part, port 0 or above 65535, a non-digit or empty
// port, an empty host and an unclosed bracket are all refused.
INSTANTIATE_TEST_SUITE_P(
    Table, OriginHosts,
    ::testing::Values(OriginCase{"default_port", "https://crm.kalderovin.ru", "crm.kalderovin.ru", 443},
                      OriginCase{"own_port", "https://localhost:8443", "localhost", 8443},
                      OriginCase{"ipv4", "https://127.0.0.1:9", "127.0.0.1", 9},
                      OriginCase{"ipv6", "https://[::1]:8443", "::1", 8443},
                      OriginCase{"http", "http://localhost:8443", nullptr, 0},
                      OriginCase{"path", "https://localhost:8443/api", nullptr, 0},
                      OriginCase{"user", "https://evil@localhost", nullptr, 0},
                      OriginCase{"port_zero", "https://localhost:0", nullptr, 0},
                      OriginCase{"port_too_big", "https://localhost:65536", nullptr, 0},
                      OriginCase{"port_not_digits", "https://localhost:84a", nullptr, 0},
                      OriginCase{"empty_port", "https://localhost:", nullptr, 0},
                      OriginCase{"no_host", "https://:8443", nullptr, 0},
                      OriginCase{"open_bracket", "https://[::1:8443", nullptr, 0}),
    kcrm::testing::CaseName{});

}  // namespace
