/*
 * A tray icon built on Ayatana AppIndicator with a GTK menu. create writes the icon as a PNG and
 * builds one menu item per entry. It tags each widget with its id so one shared activate callback
 * can pass that id to on_menu_item, then creates the indicator around the menu. activate_menu_item
 * uses the same signal path as a click. The tray holds one reference to the indicator and one to
 * the menu, and releases both in its destructor.
 */
#include "platform/linux/appindicator_tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <map>

#include "platform/linux/g_callback.h"
#include "platform/linux/gtk_icon.h"

namespace kcrm::platform {
namespace {

// "Ctrl+R" -> "<Control>R"; other modifiers the same way.
std::string gtk_accelerator(std::string text) {
  std::string out;
  // Each modifier prefix is moved to the front wherever it appears, so the output follows the
  // order of this list: "Shift+Ctrl+S" becomes "<Control><Shift>S".
  for (auto [from, to] : {std::pair{"Ctrl+", "<Control>"}, {"Shift+", "<Shift>"}, {"Alt+", "<Alt>"}}) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from)) {
      text.erase(at, std::string_view(from).size());
      out += to;
    }
  }
  return out + text;
}

class AppIndicatorTray final : public Tray {
 public:
  explicit AppIndicatorTray(std::string icon_dir) : icon_dir_(std::move(icon_dir)) {}

  ~AppIndicatorTray() override {
    if (indicator_) {
      // Passive status asks the host to hide the icon before the last reference is dropped.
      app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
      g_object_unref(indicator_);
    }
    if (menu_) gtk_widget_destroy(menu_);
  }

  Result<void> create(const TraySetup& setup, TrayHandlers handlers) override {
    if (indicator_) return fail("the tray icon exists already");
    handlers_ = std::move(handlers);
    std::string icon_name = setup.id + "-icon";
    // The indicator loads its icon by name from a folder, so the PNG must exist before the
    // indicator is created below.
    if (auto written = write_icon_png(setup.icon, icon_dir_, icon_name); !written) return fail(written.error());

    menu_ = gtk_menu_new();
    // Sinks the floating reference so the tray owns the menu; the destructor destroys it.
    g_object_ref_sink(menu_);
    for (const auto& entry : setup.menu) {
      GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
      if (!entry.accelerator.empty()) {
        guint key = 0;
        GdkModifierType modifiers{};
        // If the text cannot be parsed, key stays 0 and the check below shows nothing.
        gtk_accelerator_parse(gtk_accelerator(entry.accelerator).c_str(), &key, &modifiers);
        // Shown next to the text only; no accelerator group, so no shortcut is registered.
        if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(item)); label && GTK_IS_ACCEL_LABEL(label) && key) {
          gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
        }
      }
      // A repeated id replaces the earlier widget in the map, so activate_menu_item reaches the
      // last item with that id.
      items_[entry.id] = item;
      // The id is copied onto the widget and freed with it, so the callback needs no lookup in
      // items_.
      g_object_set_data_full(G_OBJECT(item), "kcrm-id", g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, "activate", as_callback(+[](GtkMenuItem* item, gpointer self) {
                         auto* tray = static_cast<AppIndicatorTray*>(self);
                         const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "kcrm-id"));
                         // An item does nothing when there is no handler or no id data on the
                         // widget.
                         if (tray->handlers_.on_menu_item && id) tray->handlers_.on_menu_item(id);
                       }),
                       this);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
    }
    gtk_widget_show_all(menu_);

    // The indicator scans the theme search path for its folder without stopping at the end of
    // the list; with the folder already there the scan ends on it.
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icon_dir_.c_str());
    // The icon is named without ".png"; icon_name matches the file that write_icon_png wrote
    // above.
    indicator_ = app_indicator_new_with_path(setup.id.c_str(), icon_name.c_str(),
                                             APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_dir_.c_str());
    if (!indicator_) return fail("cannot create the tray icon");
    app_indicator_set_title(indicator_, setup.tooltip.c_str());
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    // Indicator hosts open the menu on a click; the middle click (secondary activation) chooses
    // the first item, which is the activation.
    if (!setup.menu.empty()) app_indicator_set_secondary_activate_target(indicator_, items_.at(setup.menu.front().id));
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return {};
  }

  Result<void> activate_menu_item(const std::string& id) override {
    auto item = items_.find(id);
    if (item == items_.end()) return fail("no tray menu item " + id);
    // Emits the item's activate signal, so the handler runs as it would for a click.
    gtk_menu_item_activate(GTK_MENU_ITEM(item->second));
    return {};
  }

 private:
  std::string icon_dir_;
  TrayHandlers handlers_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::map<std::string, GtkWidget*> items_;
};

}  // namespace

std::unique_ptr<Tray> make_appindicator_tray(std::string icon_dir) {
  return std::make_unique<AppIndicatorTray>(std::move(icon_dir));
}

}  // namespace kcrm::platform
