/*
 * Puts the application's icon in the desktop's tray. When a session bus exists, it exports a
 * StatusNotifierItem object whose properties on_property serves, and publishes a dbusmenu tree at
 * /MenuBar. It also owns a per-process bus name and registers that name with the
 * StatusNotifierWatcher whenever the watcher appears. When there is no bus, the watcher vanishes
 * or registration fails, show_fallback puts a GtkStatusIcon in the X system tray with its own GTK
 * copy of the menu, and a later successful registration hides it again. Both menus store each
 * entry's id as object data and report a chosen entry through choose().
 */
#include "platform/linux/status_notifier_tray.h"

#include <gtk/gtk.h>
#include <libdbusmenu-glib/dbusmenu-glib.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <vector>

#include "platform/linux/g_callback.h"
#include "platform/linux/gtk_icon.h"

namespace kcrm::platform {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";

constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The images as the item's pixmaps: ARGB32 in network byte order.
GVariant* icon_pixmaps(std::span<const IconImage> icon) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const auto& image : icon) {
    const auto bytes = static_cast<std::size_t>(image.size) * static_cast<std::size_t>(image.size) * 4;
    // Images whose pixel buffer is not size*size*4 bytes are skipped; a 16-pixel image needs
    // exactly 1024 bytes.
    if (image.size <= 0 || image.rgba.size() != bytes) continue;
    std::vector<std::uint8_t> argb(bytes);
    for (std::size_t at = 0; at < bytes; at += 4) {
      // Each pixel's R,G,B,A bytes are written as A,R,G,B; for example, 10,20,30,255 becomes
      // 255,10,20,30.
      argb[at] = image.rgba[at + 3];
      argb[at + 1] = image.rgba[at];
      argb[at + 2] = image.rgba[at + 1];
      argb[at + 3] = image.rgba[at + 2];
    }
    g_variant_builder_add(&builder, "(ii@ay)", image.size, image.size,
                          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
  }
  return g_variant_builder_end(&builder);
}

// "Ctrl+R" -> [["Control", "R"]], the dbusmenu shortcut form.
GVariant* dbusmenu_shortcut(std::string_view text) {
  GVariantBuilder keys;
  g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
  // Modifiers are looked for in the fixed order Ctrl, Shift, Alt, and the text is cut after each
  // one found. "Ctrl+Shift+R" leaves "Shift+R", then "R", giving ["Control","Shift","R"].
  for (auto [prefix, name] : {std::pair{"Ctrl+", "Control"}, {"Shift+", "Shift"}, {"Alt+", "Alt"}}) {
    if (auto at = text.find(prefix); at != std::string_view::npos) {
      g_variant_builder_add(&keys, "s", name);
      text.remove_prefix(at + std::string_view(prefix).size());
    }
  }
  // What is left after the last modifier is the key name; the builder copies it before the
  // temporary string dies.
  g_variant_builder_add(&keys, "s", std::string(text).c_str());
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("aas"));
  g_variant_builder_add_value(&shortcuts, g_variant_builder_end(&keys));
  return g_variant_builder_end(&shortcuts);
}

// "Ctrl+R" -> "<Control>R", the GTK accelerator form.
std::string gtk_accelerator(std::string text) {
  std::string out;
  for (auto [from, to] : {std::pair{"Ctrl+", "<Control>"}, {"Shift+", "<Shift>"}, {"Alt+", "<Alt>"}}) {
    // Every occurrence is removed and the GTK modifier appended each time, so "Ctrl+Shift+R" gives
    // "<Control><Shift>R".
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from)) {
      text.erase(at, std::string_view(from).size());
      out += to;
    }
  }
  return out + text;
}

class StatusNotifierTray final : public Tray {
 public:
  explicit StatusNotifierTray(std::string icon_dir) : icon_dir_(std::move(icon_dir)) {}

  // Teardown works from the outside in. The pending registration call is cancelled first so its
  // callback sees CANCELLED. Then the name watch, name ownership and object export are dropped, so
  // no further D-Bus callbacks reach this object, before the menu and icons it serves are freed.
  ~StatusNotifierTray() override {
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (owner_id_) g_bus_unown_name(owner_id_);
    if (registration_id_) g_dbus_connection_unregister_object(bus_, registration_id_);
    if (menu_server_) g_object_unref(menu_server_);
    // Disconnecting by data means an activation arriving after this point cannot call into the
    // destroyed tray.
    for (auto& [id, item] : menu_items_) g_signal_handlers_disconnect_by_data(item, this);
    if (menu_root_) g_object_unref(menu_root_);
    if (status_icon_) {
      g_signal_handlers_disconnect_by_data(status_icon_, this);
      gtk_status_icon_set_visible(status_icon_, FALSE);
      g_object_unref(status_icon_);
    }
    if (fallback_menu_) gtk_widget_destroy(fallback_menu_);
    if (node_) g_dbus_node_info_unref(node_);
    if (bus_) {
      // Flushes so the unregistration and name release go out before the connection reference is
      // dropped.
      g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
  }

  Result<void> create(const TraySetup& setup, TrayHandlers handlers) override {
    if (created_) return fail("the tray icon exists already");
    // Set before any step that can fail, so a failed create cannot be retried on the same object.
    created_ = true;
    setup_ = setup;
    handlers_ = std::move(handlers);
    icon_name_ = setup.id + "-icon";
    // The PNG is written first because both the IconThemePath/IconName properties and the fallback
    // icon point at it in icon_dir_.
    if (auto written = write_icon_png(setup.icon, icon_dir_, icon_name_); !written) return fail(written.error());
    // Built before the bus check, so activate_menu_item works whichever host shows the icon.
    build_menu();

    // Without a session bus only the system tray can show the icon.
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus_) {
      show_fallback();
      return {};
    }
    // A failed export returns the error without showing a fallback icon.
    if (auto exported = export_item(); !exported) return exported;
    // GLib calls one of the two handlers soon after watching starts, so the fallback appears at
    // once when no watcher is running. Both handlers run in the thread-default main context of
    // this call.
    watch_id_ = g_bus_watch_name_on_connection(
        bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
          static_cast<StatusNotifierTray*>(self)->register_with_watcher();
        },
        +[](GDBusConnection*, const gchar*, gpointer self) {
          auto* tray = static_cast<StatusNotifierTray*>(self);
          // The watcher left, taking the registration with it.
          tray->registered_ = false;
          tray->show_fallback();
        },
        this, nullptr);
    return {};
  }

  Result<void> activate_menu_item(const std::string& id) override {
    auto item = menu_items_.find(id);
    if (item == menu_items_.end()) return fail("no tray menu item " + id);
    // Goes through the item's own activated signal, the same path a click in the host takes, which
    // ends in choose().
    dbusmenu_menuitem_handle_event(item->second, DBUSMENU_MENUITEM_EVENT_ACTIVATED, g_variant_new_int32(0), 0);
    return {};
  }

  TrayHost host() const override {
    const bool in_system_tray = status_icon_ && gtk_status_icon_get_visible(status_icon_) &&
                                gtk_status_icon_is_embedded(status_icon_);
    // The fallback counts only when it is both visible and embedded in a tray on the display.
    return registered_ || in_system_tray ? TrayHost::Present : TrayHost::Absent;
  }

 private:
  void choose(const char* id) {
    // A null id, meaning no data on the item, is ignored.
    if (handlers_.on_menu_item && id) handlers_.on_menu_item(id);
  }

  void build_menu() {
    menu_root_ = dbusmenu_menuitem_new();
    for (const auto& entry : setup_.menu) {
      DbusmenuMenuitem* item = dbusmenu_menuitem_new();
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, entry.text.c_str());
      if (!entry.accelerator.empty()) {
        dbusmenu_menuitem_property_set_variant(item, DBUSMENU_MENUITEM_PROP_SHORTCUT,
                                               dbusmenu_shortcut(entry.accelerator));
      }
      // The item owns this copy of the id and frees it with itself, so one capture-less callback
      // can serve every entry.
      g_object_set_data_full(G_OBJECT(item), "kcrm-id", g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                       as_callback(+[](DbusmenuMenuitem* item, guint, gpointer self) {
                         static_cast<StatusNotifierTray*>(self)->choose(
                             static_cast<const char*>(g_object_get_data(G_OBJECT(item), "kcrm-id")));
                       }),
                       this);
      dbusmenu_menuitem_child_append(menu_root_, item);
      // A duplicate id replaces the earlier map entry. Both items stay in the menu, but only the
      // last one can be activated by id.
      menu_items_[entry.id] = item;
      // menu_items_ therefore holds borrowed pointers, valid while menu_root_ lives.
      g_object_unref(item);  // the root holds it
    }
  }

  Result<void> export_item() {
    node_ = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    if (!node_) return fail("cannot describe the tray icon");
    // Static because GDBus keeps the vtable pointer for as long as the object stays registered.
    static const GDBusInterfaceVTable vtable = {&StatusNotifierTray::on_method, &StatusNotifierTray::on_property,
                                                nullptr, {}};
    GError* error = nullptr;
    // The XML declares a single interface, so interfaces[0] is the item interface.
    registration_id_ = g_dbus_connection_register_object(bus_, kItemPath, node_->interfaces[0], &vtable, this,
                                                         nullptr, &error);
    if (!registration_id_) {
      std::string text = std::string("cannot export the tray icon: ") + error->message;
      g_error_free(error);
      return fail(text);
    }
    menu_server_ = dbusmenu_server_new(kMenuPath);
    dbusmenu_server_set_root(menu_server_, menu_root_);
    // The process id makes the item's name unique per process.
    bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    // No callbacks are given, so whether the name was acquired is not observed here.
    owner_id_ = g_bus_own_name_on_connection(bus_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                                             nullptr, nullptr);
    return {};
  }

  void register_with_watcher() {
    // Asynchronous and tied to cancel_, so the destructor can stop it; timeout -1 means the bus
    // default.
    g_dbus_connection_call(
        bus_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancel_,
        +[](GObject* bus, GAsyncResult* result, gpointer self) {
          GError* error = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
          if (!reply) {
            // Cancelled means the tray is gone: touch nothing.
            const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            g_error_free(error);
            // Any other failure, such as a refusal or a timeout, falls back to the system tray.
            if (!cancelled) static_cast<StatusNotifierTray*>(self)->show_fallback();
            return;
          }
          g_variant_unref(reply);
          auto* tray = static_cast<StatusNotifierTray*>(self);
          tray->registered_ = true;
          // The watcher's host now shows the item, so the fallback icon is hidden to avoid showing
          // two icons.
          if (tray->status_icon_) gtk_status_icon_set_visible(tray->status_icon_, FALSE);
        },
        this);
  }

  // The X system tray, where GTK has a display; otherwise there is no host at all.
  void show_fallback() {
    // With no display open, the fallback has nowhere to appear.
    if (!gdk_display_get_default()) return;
    // The icon and its handlers are created once; later calls only make it visible again.
    if (!status_icon_) {
      std::string file = icon_dir_ + "/" + icon_name_ + ".png";
      status_icon_ = gtk_status_icon_new_from_file(file.c_str());
      gtk_status_icon_set_tooltip_text(status_icon_, setup_.tooltip.c_str());
      gtk_status_icon_set_title(status_icon_, setup_.tooltip.c_str());
      g_signal_connect(status_icon_, "activate", as_callback(+[](GtkStatusIcon*, gpointer self) {
                         auto* tray = static_cast<StatusNotifierTray*>(self);
                         if (tray->handlers_.on_activate) tray->handlers_.on_activate();
                       }),
                       this);
      g_signal_connect(status_icon_, "popup-menu",
                       as_callback(+[](GtkStatusIcon* icon, guint button, guint time, gpointer self) {
                         auto* tray = static_cast<StatusNotifierTray*>(self);
                         // The GTK menu is built on the first right click and reused after that.
                         gtk_menu_popup(GTK_MENU(tray->fallback_gtk_menu()), nullptr, nullptr,
                                        gtk_status_icon_position_menu, icon, button, time);
                       }),
                       this);
    }
    gtk_status_icon_set_visible(status_icon_, TRUE);
  }

  GtkWidget* fallback_gtk_menu() {
    if (fallback_menu_) return fallback_menu_;
    fallback_menu_ = gtk_menu_new();
    // Takes over the floating reference, so the menu survives between popups and is ours to
    // destroy.
    g_object_ref_sink(fallback_menu_);
    for (const auto& entry : setup_.menu) {
      GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
      guint key = 0;
      GdkModifierType modifiers{};
      // For text it cannot parse, gtk_accelerator_parse leaves key at 0, and the label then shows
      // no accelerator.
      if (!entry.accelerator.empty()) gtk_accelerator_parse(gtk_accelerator(entry.accelerator).c_str(), &key, &modifiers);
      // Shown next to the text only; no accelerator group, so no shortcut is registered.
      if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(item)); label && GTK_IS_ACCEL_LABEL(label) && key) {
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
      }
      g_object_set_data_full(G_OBJECT(item), "kcrm-id", g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, "activate", as_callback(+[](GtkMenuItem* item, gpointer self) {
                         static_cast<StatusNotifierTray*>(self)->choose(
                             static_cast<const char*>(g_object_get_data(G_OBJECT(item), "kcrm-id")));
                       }),
                       this);
      gtk_menu_shell_append(GTK_MENU_SHELL(fallback_menu_), item);
    }
    gtk_widget_show_all(fallback_menu_);
    return fallback_menu_;
  }

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer self) {
    auto* tray = static_cast<StatusNotifierTray*>(self);
    // A left click is Activate; the host opens the exported menu on a right click itself. Middle
    // clicks, scrolling and a menu request without a menu of the host's own do nothing.
    if (g_strcmp0(method, "Activate") == 0 && tray->handlers_.on_activate) tray->handlers_.on_activate();
    // Every method, including those that do nothing, gets an empty reply so the host is not left
    // waiting for a timeout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                               GError** error, gpointer self) {
    auto* tray = static_cast<StatusNotifierTray*>(self);
    const std::string_view property = name;
    // Each read builds a fresh value from the current fields, so a value is never shared between
    // replies.
    if (property == "Category") return g_variant_new_string("ApplicationStatus");
    if (property == "Id") return g_variant_new_string(tray->setup_.id.c_str());
    if (property == "Title") return g_variant_new_string(tray->setup_.tooltip.c_str());
    if (property == "Status") return g_variant_new_string("Active");
    if (property == "WindowId") return g_variant_new_int32(0);
    if (property == "IconThemePath") return g_variant_new_string(tray->icon_dir_.c_str());
    if (property == "IconName") return g_variant_new_string(tray->icon_name_.c_str());
    if (property == "IconPixmap") return icon_pixmaps(tray->setup_.icon);
    if (property == "AttentionIconName") return g_variant_new_string("");
    // An empty pixmap list means no attention icon is offered.
    if (property == "AttentionIconPixmap") return icon_pixmaps({});
    if (property == "ToolTip") {
      // The fields are icon name, icon pixmaps, title and description; only the title is filled.
      return g_variant_new("(s@a(iiay)ss)", "", icon_pixmaps({}), tray->setup_.tooltip.c_str(), "");
    }
    // FALSE tells the host that a left click means Activate rather than opening the menu.
    if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (property == "Menu") return g_variant_new_object_path(kMenuPath);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "%s has no property %s", kItemInterface, name);
    return nullptr;
  }

  std::string icon_dir_;
  std::string icon_name_;
  std::string bus_name_;
  TraySetup setup_;
  TrayHandlers handlers_;
  bool created_ = false;
  // True only between a successful RegisterStatusNotifierItem reply and the watcher vanishing.
  bool registered_ = false;
  // Created with the object, so the destructor can always cancel and unref it, even when create
  // never ran.
  GCancellable* cancel_ = g_cancellable_new();
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint registration_id_ = 0;
  guint owner_id_ = 0;
  guint watch_id_ = 0;
  DbusmenuServer* menu_server_ = nullptr;
  DbusmenuMenuitem* menu_root_ = nullptr;
  // Keyed by entry id for activate_menu_item; the pointers are borrowed from menu_root_.
  std::map<std::string, DbusmenuMenuitem*> menu_items_;
  GtkStatusIcon* status_icon_ = nullptr;
  GtkWidget* fallback_menu_ = nullptr;
};

}  // namespace

std::unique_ptr<Tray> make_status_notifier_tray(std::string icon_dir) {
  return std::make_unique<StatusNotifierTray>(std::move(icon_dir));
}

}  // namespace kcrm::platform
