// The tray icon as a StatusNotifierItem on a private D-Bus session (run under dbus-run-session,
// without a display) with a fake watcher in the same process.
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "platform/fake/fake_shell.h"
#include "platform/linux/status_notifier_tray.h"
#include "support/fake_status_notifier_watcher.h"
#include "tray/activation.h"
#include "tray/tray_menu.h"

namespace kcrm::platform {
namespace {

using Calls = std::vector<std::string>;

// Runs the main context until the condition holds (false after five seconds).
template <typename Condition>
bool spin_until(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // A non-blocking iteration returns FALSE when nothing was dispatched; the short sleep then
    // avoids a busy loop while waiting for bus traffic.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A D-Bus call answered by this same process: asynchronous, with the main context running.
GVariant* call(const std::string& destination, const char* path, const char* interface, const char* method,
               GVariant* parameters) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // The optional tells an unanswered call apart from a finished one whose reply is nullptr because
  // the call failed.
  std::optional<GVariant*> reply;
  g_dbus_connection_call(
      bus, destination.c_str(), path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      +[](GObject* bus, GAsyncResult* result, gpointer out) {
        *static_cast<std::optional<GVariant*>*>(out) = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
      },
      &reply);
  // Spinning dispatches both the incoming method call to this process's own object and the reply;
  // if five seconds pass, the reply stays empty and nullptr is returned.
  spin_until([&] { return reply.has_value(); });
  // g_bus_get_sync handed out a reference to the shared session connection, which is released
  // here.
  g_object_unref(bus);
  return reply.value_or(nullptr);
}

// The bus name the tests expect the tray to own and register, built from this process id.
std::string item_name() { return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"; }

class StatusNotifierTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The XXXXXX in the template is replaced by a unique suffix; the tray is given this folder for
    // its icon file.
    icon_dir_ = g_dir_make_tmp("kcrm-tray-XXXXXX", nullptr);
    ASSERT_NE(icon_dir_, nullptr);
  }
  void TearDown() override {
    // The tray is destroyed first, and pending main-context work is drained before the icon file
    // and the folder, which must then be empty, are removed.
    tray_.reset();
    spin_until([] { return !g_main_context_iteration(nullptr, FALSE); });
    std::string png = std::string(icon_dir_) + "/kalderovin-tray-icon.png";
    g_unlink(png.c_str());
    g_rmdir(icon_dir_);
    g_free(icon_dir_);
  }

  // The real tray setup: the three menu items and a 2×2 icon whose first pixel is (1, 2, 3, 4) RGBA.
  void create_tray() {
    tray_ = make_status_notifier_tray(icon_dir_);
    auto setup = tray::tray_setup("КАЛДЕРОВИН CRM", icon_);
    ASSERT_TRUE(setup.ok());
    ASSERT_TRUE(tray_->create(*setup, actions_.handlers()).ok());
  }

  // 16 bytes hold the 2×2 RGBA image; only the first pixel is set and the rest are zero. It is
  // declared before icon_, which is built from it.
  std::array<std::uint8_t, 16> pixels_{1, 2, 3, 4};
  std::array<IconImage, 1> icon_{{{2, pixels_}}};
  gchar* icon_dir_ = nullptr;
  FakeShell shell_;
  // Built from shell_, which is declared before it.
  tray::TrayActions actions_{shell_};
  std::unique_ptr<Tray> tray_;
};

TEST_F(StatusNotifierTrayTest, RegistersWithTheWatcherAndActivateShowsTheWindow) {
  testing::FakeStatusNotifierWatcher watcher;
  // The watcher owns its name before the tray is created, so the tray finds a watcher from the
  // start.
  ASSERT_TRUE(spin_until([&] { return watcher.owns_name(); }));
  create_tray();
  ASSERT_TRUE(spin_until([&] { return tray_->host() == TrayHost::Present; }));
  // Exactly one item is registered, under the tray's own bus name.
  EXPECT_EQ(watcher.items(), std::vector<std::string>{item_name()});

  GVariant* properties = call(item_name(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                              g_variant_new("(s)", "org.kde.StatusNotifierItem"));
  ASSERT_NE(properties, nullptr);
  // GetAll answers with a one-element tuple whose child is the property dictionary.
  GVariant* all = g_variant_get_child_value(properties, 0);
  GVariantDict dict;
  g_variant_dict_init(&dict, all);
  const char* text = nullptr;
  for (auto [name, expected] : {std::pair{"Id", "kalderovin-tray"}, {"Title", "КАЛДЕРОВИН CRM"}, {"Status", "Active"},
                                {"Category", "ApplicationStatus"}}) {
    // "&s" borrows the string from the dictionary without copying, so text is valid only until the
    // dictionary is cleared.
    ASSERT_TRUE(g_variant_dict_lookup(&dict, name, "&s", &text)) << name;
    EXPECT_STREQ(text, expected) << name;
  }
  gboolean item_is_menu = TRUE;
  ASSERT_TRUE(g_variant_dict_lookup(&dict, "ItemIsMenu", "b", &item_is_menu));
  EXPECT_FALSE(item_is_menu);  // so that a host sends a left click as Activate
  ASSERT_TRUE(g_variant_dict_lookup(&dict, "Menu", "&o", &text));
  EXPECT_STREQ(text, "/MenuBar");
  // lookup_value returns a new reference, which is released below.
  GVariant* pixmaps = g_variant_dict_lookup_value(&dict, "IconPixmap", G_VARIANT_TYPE("a(iiay)"));
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
  gint width = 0, height = 0;
  GVariant* argb = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &argb);
  gsize length = 0;
  // An element size of 1 reads the pixel data as a flat byte array.
  const auto* bytes = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(argb, &length, 1));
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 2);
  ASSERT_EQ(length, 16u);
  // The first RGBA pixel (1, 2, 3, 4) arrives as 4, 1, 2, 3, with alpha moved to the front.
  EXPECT_EQ((std::array<std::uint8_t, 4>{bytes[0], bytes[1], bytes[2], bytes[3]}),
            (std::array<std::uint8_t, 4>{4, 1, 2, 3}));  // ARGB, network order
  g_variant_unref(argb);
  g_variant_unref(pixmaps);
  g_variant_dict_clear(&dict);
  g_variant_unref(all);
  g_variant_unref(properties);

  // What a host sends on a left click: the window comes forward, no menu item is chosen.
  GVariant* activated =
      call(item_name(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 10, 10));
  ASSERT_NE(activated, nullptr);
  g_variant_unref(activated);
  // Activate brings the window forward in this order and runs no script, so no menu action is
  // triggered.
  EXPECT_EQ(shell_.main_window->calls, (Calls{"show", "unminimize", "set_focus"}));
  EXPECT_TRUE(shell_.main_window->scripts.empty());

  // A middle click does nothing.
  shell_.main_window->calls.clear();
  GVariant* secondary = call(item_name(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "SecondaryActivate",
                             g_variant_new("(ii)", 10, 10));
  ASSERT_NE(secondary, nullptr);
  g_variant_unref(secondary);
  // The call is answered but reaches no window method.
  EXPECT_TRUE(shell_.main_window->calls.empty());
}

TEST_F(StatusNotifierTrayTest, TheExportedMenuCarriesTheItemsAndAClickActsOnIt) {
  testing::FakeStatusNotifierWatcher watcher;
  create_tray();
  ASSERT_TRUE(spin_until([&] { return tray_->host() == TrayHost::Present; }));

  const char* labels[] = {"label", nullptr};
  // Parent 0 is the root, depth -1 asks for the whole tree, and only the label property is
  // requested.
  GVariant* layout = call(item_name(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                          g_variant_new("(ii^as)", 0, -1, labels));
  ASSERT_NE(layout, nullptr);
  GVariant* children = nullptr;
  // The revision, root id and root properties are skipped; only the children array is kept.
  g_variant_get(layout, "(u(ia{sv}@av))", nullptr, nullptr, nullptr, &children);
  std::vector<std::string> texts;
  std::vector<gint> ids;
  for (gsize at = 0; at < g_variant_n_children(children); ++at) {
    GVariant* boxed = g_variant_get_child_value(children, at);
    // Each child is a variant boxing an (id, properties, children) tuple.
    GVariant* child = g_variant_get_variant(boxed);
    gint id = 0;
    GVariant* props = nullptr;
    g_variant_get(child, "(i@a{sv}av)", &id, &props, nullptr);
    const char* label = nullptr;
    g_variant_lookup(props, "label", "&s", &label);
    // A child without a label is recorded as empty text, so the comparison below still shows it.
    texts.emplace_back(label ? label : "");
    ids.push_back(id);
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  EXPECT_EQ(texts, (std::vector<std::string>{"Открыть CRM", "Обновить данные", "Выйти из приложения"}));
  ASSERT_EQ(ids.size(), 3u);

  // The host reports a click on "Обновить данные" as the item's "clicked" event.
  GVariant* clicked = call(item_name(), "/MenuBar", "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", ids[1], "clicked", g_variant_new_int32(0), 0u));
  ASSERT_NE(clicked, nullptr);
  // ids[1] is the second item, the refresh entry; its script may be run after the reply, so the
  // test waits for it.
  ASSERT_TRUE(spin_until([&] { return !shell_.main_window->scripts.empty(); }));
  // Refreshing first brings the window forward, then evaluates a script in it.
  EXPECT_EQ(shell_.main_window->calls, (Calls{"show", "unminimize", "set_focus", "evaluate_script"}));
  g_variant_unref(clicked);
  g_variant_unref(layout);
}

TEST_F(StatusNotifierTrayTest, WithoutAWatcherClosingQuitsAndAWatcherLaterBringsTheHost) {
  create_tray();
  // A fixed number of non-blocking iterations, since no watcher ever appears here and there is no
  // event to wait for.
  for (int turn = 0; turn < 20; ++turn) g_main_context_iteration(nullptr, FALSE);
  ASSERT_EQ(tray_->host(), TrayHost::Absent);
  EXPECT_EQ(tray::close_main_window(shell_, *shell_.main_window, tray_->host()), CloseDecision::Keep);
  EXPECT_EQ(shell_.quit_code, 0);

  // A panel started after the program: the item registers then, and closing hides again.
  auto watcher = std::make_unique<testing::FakeStatusNotifierWatcher>();
  ASSERT_TRUE(spin_until([&] { return tray_->host() == TrayHost::Present; }));
  EXPECT_EQ(watcher->items(), std::vector<std::string>{item_name()});

  // The panel goes away: nothing shows the icon any more.
  watcher.reset();
  // Dropping the watcher releases its name, and the tray must notice that the host is gone.
  EXPECT_TRUE(spin_until([&] { return tray_->host() == TrayHost::Absent; }));
}

}  // namespace
}  // namespace kcrm::platform
