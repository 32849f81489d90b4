/*
 * Tests the tray code against a fake shell whose main window records each call and fails the calls
 * it is told to. The tests cover the activation order, close handling with and without a tray
 * host, exact dispatch of menu ids, and the setup of the tray icon and menu.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/fake/fake_shell.h"
#include "tray/activation.h"
#include "tray/tray_menu.h"

namespace kcrm::tray {
namespace {

using Calls = std::vector<std::string>;

// Whatever subset fails, all three steps must still be called in the same order.
TEST(Activation, EveryStepRunsWhateverFailsBefore) {
  const std::vector<std::set<std::string>> failures = {
      {}, {"show"}, {"unminimize"}, {"set_focus"}, {"show", "unminimize"}, {"show", "unminimize", "set_focus"}};
  for (const auto& failing : failures) {
    platform::FakeShell shell;
    shell.main_window->failing = failing;
    activate(shell);
    EXPECT_EQ(shell.main_window->calls, (Calls{"show", "unminimize", "set_focus"})) << failing.size();
  }
}

// With the window gone, activation and a refresh must neither act nor quit.
TEST(Activation, WithoutTheWindowNothingHappens) {
  platform::FakeShell shell;
  shell.main_window.reset();
  activate(shell);
  TrayActions(shell).on_menu_item(kItemRefresh);
  EXPECT_FALSE(shell.quit_code.has_value());
}

struct CloseCase {
  platform::TrayHost host;
  std::set<std::string> failing;
  Calls calls;
  std::optional<int> quit;
};

// With no host close_main_window calls quit(0), and the fake is expected to hide the window
// itself, hence the lone "hide" in the third case.
TEST(CloseButton, HidesToATrayHostAndQuitsWithoutOne) {
  const CloseCase cases[] = {
      {platform::TrayHost::Present, {}, {"hide"}, std::nullopt},
      {platform::TrayHost::Present, {"hide"}, {"hide"}, std::nullopt},  // a failed hide still keeps it
      {platform::TrayHost::Absent, {}, {"hide"}, 0},  // nothing could show it again: quit
  };
  for (const auto& c : cases) {
    platform::FakeShell shell;
    shell.main_window->failing = c.failing;
    EXPECT_EQ(close_main_window(shell, *shell.main_window, c.host), platform::CloseDecision::Keep);
    EXPECT_EQ(shell.main_window->calls, c.calls) << static_cast<int>(c.host);
    EXPECT_EQ(shell.quit_code, c.quit) << static_cast<int>(c.host);
  }
}

struct MenuCase {
  std::string_view id;
  Calls calls;
  std::size_t scripts;
  std::optional<int> quit;
};

// Ids must match exactly: a different case, an empty id or a trailing space does nothing at all.
TEST(TrayActions, MenuItemsActByIdExactly) {
  const MenuCase cases[] = {
      {"show", {"show", "unminimize", "set_focus"}, 0, std::nullopt},
      {"refresh", {"show", "unminimize", "set_focus", "evaluate_script"}, 1, std::nullopt},
      {"quit", {"hide"}, 0, 0},  // the window goes at once, before the process ends
      {"Show", {}, 0, std::nullopt},
      {"", {}, 0, std::nullopt},
      {"refresh ", {}, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    platform::FakeShell shell;
    TrayActions actions(shell);
    actions.on_menu_item(c.id);
    EXPECT_EQ(shell.main_window->calls, c.calls) << c.id;
    EXPECT_EQ(shell.main_window->scripts.size(), c.scripts) << c.id;
    EXPECT_EQ(shell.quit_code, c.quit) << c.id;
  }
}

// Even with every window step failing, the refresh script is still handed to the window exactly
// once.
TEST(TrayActions, RefreshStillSignalsWhenActivationStepsFail) {
  platform::FakeShell shell;
  shell.main_window->failing = {"show", "unminimize", "set_focus", "evaluate_script"};
  TrayActions(shell).handlers().on_menu_item("refresh");
  ASSERT_EQ(shell.main_window->scripts, Calls{std::string(kRefreshSignalScript)});
  // The script must contain the 'crm:refresh' event name in single quotes.
  EXPECT_NE(kRefreshSignalScript.find("'crm:refresh'"), std::string_view::npos);
}

TEST(TrayActions, IconClickActivates) {
  platform::FakeShell shell;
  TrayActions(shell).handlers().on_activate();
  EXPECT_EQ(shell.main_window->calls, (Calls{"show", "unminimize", "set_focus"}));
}

TEST(TraySetup, MenuTextsAndIconCheck) {
  const std::array<std::uint8_t, 4> pixel{1, 2, 3, 4};
  const std::array<platform::IconImage, 1> icon{{{1, pixel}}};
  auto setup = tray_setup("КАЛДЕРОВИН CRM", icon);
  ASSERT_TRUE(setup.ok());
  EXPECT_EQ(setup->id, "kalderovin-tray");
  EXPECT_EQ(setup->tooltip, "КАЛДЕРОВИН CRM");
  ASSERT_EQ(setup->menu.size(), 3u);
  EXPECT_EQ(setup->menu[0].id, "show");
  EXPECT_EQ(setup->menu[0].text, "Открыть CRM");
  EXPECT_EQ(setup->menu[0].accelerator, "");
  EXPECT_EQ(setup->menu[1].id, "refresh");
  EXPECT_EQ(setup->menu[1].text, "Обновить данные");
  EXPECT_EQ(setup->menu[1].accelerator, "Ctrl+R");
  EXPECT_EQ(setup->menu[2].id, "quit");
  EXPECT_EQ(setup->menu[2].text, "Выйти из приложения");
  EXPECT_EQ(setup->menu[2].accelerator, "");

  // An empty icon span is rejected before any setup is built.
  auto missing = tray_setup("КАЛДЕРОВИН CRM", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "App icon missing");
}

}  // namespace
}  // namespace kcrm::tray
