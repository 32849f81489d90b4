/*
 * Tests CommandRouter, which takes a command name, JSON arguments and the page origin and checks
 * the command through a permission callback. It then passes the command to the dispatcher for the
 * app's own commands, to the shell, notifier or opener facility, or refuses it, answering through
 * the reply callback. RouterTest wires the router to recording fakes and to check_command for the
 * "main" window. Each test can therefore see both the answer and which facility, if any, was
 * reached. Further tests cover facility failures, foreign-origin pages and handlers registered
 * with add_unchecked_command.
 */
#include "app/command_router.h"

#include <gtest/gtest.h>

#include <optional>

#include "config/permissions.h"
#include "platform/fake/fake_shell.h"
#include "platform/fake/recording_notifier.h"
#include "platform/fake/recording_opener.h"

namespace kcrm::app {
namespace {

using nlohmann::json;

// Records what reached the own commands and answers each with its name.
class RecordingDispatcher final : public CommandDispatcher {
 public:
  // Command names in arrival order. Tests compare this with an expected list, or check that it
  // stays empty after refusals.
  std::vector<std::string> dispatched;
  // Replies at once with the command name as an ordered_json string, so every command routed here
  // succeeds.
  void dispatch(std::string_view name, const json&, CommandReply reply) override {
    dispatched.emplace_back(name);
    reply(nlohmann::ordered_json(std::string(name)));
  }
};

// router is declared last, so the fakes and dispatcher it is built from are constructed before it.
class RouterTest : public ::testing::Test {
 protected:
  platform::FakeShell shell;
  platform::RecordingNotifier notifier;
  platform::RecordingOpener opener;
  RecordingDispatcher own;
  // The permission callback delegates to check_command with the window label fixed to "main". The
  // allow list exercised here is therefore the same capability table the config tests check.
  CommandRouter router{own,
                       [](std::string_view command, std::string_view url) {
                         return config::check_command("main", command, url) == config::Permission::Allowed;
                       },
                       {shell, notifier, opener}};

  // Wraps route so that each call yields exactly one result. It counts replies and flags a command
  // answered zero or several times. With no reply it returns a "no reply" failure, so the caller's
  // checks fail instead of reading an empty optional. origin defaults to Own.
  platform::InvokeResult invoke(std::string_view name, const json& args,
                                platform::PageOrigin origin = platform::PageOrigin::Own) {
    std::optional<platform::InvokeResult> answer;
    int replies = 0;
    router.route(name, args, origin, [&](platform::InvokeResult result) {
      ++replies;
      answer.emplace(std::move(result));
    });
    EXPECT_EQ(replies, 1) << name;
    return answer ? std::move(*answer) : platform::InvokeResult(fail("no reply"));
  }
};

enum class Expect { Allowed, Refused };

// One row: command name, its arguments, and whether the router must let it through.
struct Case {
  const char* command;
  json args;
  Expect expect;
};

// The rows show decisions made by exact command name and, for open_url, by URL scheme. https,
// http, mailto and tel pass, while file, javascript, ftp and a missing url are refused. Names
// compare case-sensitively, so "CRM_API_REQUEST" is refused. The updater plugin commands are
// refused, but the app's own check and install commands pass.
TEST_F(RouterTest, AllowListDecidesEveryCommand) {
  const Case cases[] = {
      {"crm_api_request", {{"request", {{"path", "/auth/session"}, {"method", "GET"}}}}, Expect::Allowed},
      {"crm_clear_session", json::object(), Expect::Allowed},
      {"check_desktop_update", json::object(), Expect::Allowed},
      {"install_desktop_update", json::object(), Expect::Allowed},
      {"restart_desktop_app", json::object(), Expect::Allowed},
      {"plugin:window|show", {{"label", "main"}}, Expect::Allowed},
      {"plugin:window|unminimize", {{"label", "main"}}, Expect::Allowed},
      {"plugin:window|set_focus", {{"label", "main"}}, Expect::Allowed},
      {"plugin:window|close", {{"label", "main"}}, Expect::Refused},
      {"plugin:window|set_size", {{"label", "main"}, {"value", {{"Logical", {{"width", 10}, {"height", 10}}}}}},
       Expect::Refused},
      {"plugin:window|create", json::object(), Expect::Refused},
      {"plugin:updater|check", json::object(), Expect::Refused},
      {"plugin:updater|download_and_install", json::object(), Expect::Refused},
      {"plugin:notification|is_permission_granted", json::object(), Expect::Allowed},
      {"plugin:notification|request_permission", json::object(), Expect::Allowed},
      {"plugin:notification|notify", {{"options", {{"title", "Новая заявка"}, {"body", "Иванов"}}}}, Expect::Allowed},
      {"plugin:notification|notify", {{"title", "Без обёртки"}}, Expect::Allowed},
      {"plugin:notification|get_active", json::object(), Expect::Allowed},
      {"plugin:notification|get_pending", json::object(), Expect::Allowed},
      {"plugin:notification|list_channels", json::object(), Expect::Allowed},
      {"plugin:opener|open_url", {{"url", "https://kalderovin.example/help"}}, Expect::Allowed},
      {"plugin:opener|open_url", {{"url", "http://example.org"}}, Expect::Allowed},
      {"plugin:opener|open_url", {{"url", "mailto:help@example.org"}}, Expect::Allowed},
      {"plugin:opener|open_url", {{"url", "tel:+79990001122"}}, Expect::Allowed},
      {"plugin:opener|open_url", {{"url", "file:///etc/passwd"}}, Expect::Refused},
      {"plugin:opener|open_url", {{"url", "javascript:alert(1)"}}, Expect::Refused},
      {"plugin:opener|open_url", {{"url", "ftp://example.org"}}, Expect::Refused},
      {"plugin:opener|open_url", json::object(), Expect::Refused},
      {"plugin:opener|open_path", {{"path", "/etc/passwd"}}, Expect::Refused},
      {"plugin:shell|execute", {{"program", "sh"}}, Expect::Refused},
      {"no_such_command", json::object(), Expect::Refused},
      {"CRM_API_REQUEST", json::object(), Expect::Refused},
      {"automation:close_window", json::object(), Expect::Refused},
  };
  for (const auto& c : cases) {
    auto result = invoke(c.command, c.args);
    EXPECT_EQ(result.ok(), c.expect == Expect::Allowed) << c.command << " " << c.args.dump()
                                                        << (result.ok() ? "" : " -> " + result.error());
    // Every refusal must carry a non-empty message.
    if (!result.ok()) {
      EXPECT_FALSE(result.error().empty()) << c.command;
    }
  }
}

// The refusal message contains the command name or the refused URL. None of the fakes records a
// call, so the check runs before any facility is touched.
TEST_F(RouterTest, RefusalsNameTheCommandAndNeverReachTheFacilities) {
  auto closed = invoke("plugin:window|close", {{"label", "main"}});
  ASSERT_FALSE(closed.ok());
  EXPECT_NE(closed.error().find("plugin:window|close"), std::string::npos);
  auto file = invoke("plugin:opener|open_url", {{"url", "file:///etc/passwd"}});
  ASSERT_FALSE(file.ok());
  EXPECT_NE(file.error().find("file:///etc/passwd"), std::string::npos);
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_TRUE(shell.main_window->calls.empty());
  EXPECT_TRUE(own.dispatched.empty());
}

// Each allowed command lands on the matching fake only. notify takes title and body from
// "options", window show records "show" on the main window, and is_permission_granted yields true
// with this notifier.
TEST_F(RouterTest, AllowedCommandsReachTheirFacility) {
  ASSERT_TRUE(invoke("crm_api_request", {{"request", json::object()}}).ok());
  EXPECT_EQ(own.dispatched, std::vector<std::string>{"crm_api_request"});

  ASSERT_TRUE(invoke("plugin:opener|open_url", {{"url", "tel:+79990001122"}}).ok());
  EXPECT_EQ(opener.opened, std::vector<std::string>{"tel:+79990001122"});

  ASSERT_TRUE(invoke("plugin:notification|notify", {{"options", {{"title", "Заказ готов"}, {"body", "№ 17"}}}}).ok());
  ASSERT_EQ(notifier.shown().size(), 1u);
  EXPECT_EQ(notifier.shown()[0].title, "Заказ готов");
  EXPECT_EQ(notifier.shown()[0].body, "№ 17");

  ASSERT_TRUE(invoke("plugin:window|show", {{"label", "main"}}).ok());
  EXPECT_EQ(shell.main_window->calls, std::vector<std::string>{"show"});
  EXPECT_EQ(invoke("plugin:notification|is_permission_granted", json::object()).value(), json(true));
}

// Allowed commands still fail when their facility does. A failing opener, a notify without a
// title, or no main window after the reset each come back as a rejected result.
TEST_F(RouterTest, FacilityFailuresComeBackAsRejections) {
  opener.failing = true;
  auto opened = invoke("plugin:opener|open_url", {{"url", "https://example.org"}});
  EXPECT_FALSE(opened.ok());
  EXPECT_FALSE(invoke("plugin:notification|notify", {{"options", {{"body", "no title"}}}}).ok());
  shell.main_window.reset();
  EXPECT_FALSE(invoke("plugin:window|show", {{"label", "main"}}).ok());
}

// With PageOrigin::Foreign, even commands allowed for own pages are refused, and no fake or
// dispatcher sees a call.
TEST_F(RouterTest, ForeignPagesGetNoCommandAtAll) {
  for (const char* command : {"crm_api_request", "crm_clear_session", "plugin:window|show",
                              "plugin:notification|notify", "plugin:opener|open_url"}) {
    auto result = invoke(command, {{"url", "https://example.org"}, {"title", "x"}}, platform::PageOrigin::Foreign);
    EXPECT_FALSE(result.ok()) << command;
  }
  EXPECT_TRUE(own.dispatched.empty());
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_TRUE(notifier.shown().empty());
}

// automation:window_state is refused before registration. Once add_unchecked_command has
// registered it, the handler's returned value becomes the answer.
TEST_F(RouterTest, UncheckedHooksAnswerOnlyOnceAdded) {
  EXPECT_FALSE(invoke("automation:window_state", json::object()).ok());
  router.add_unchecked_command("automation:window_state", [](const json&) -> platform::InvokeResult {
    return platform::PageValue{{"visible", true}};
  });
  EXPECT_TRUE(invoke("automation:window_state", json::object()).ok());
}

}  // namespace
}  // namespace kcrm::app
