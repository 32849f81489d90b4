/*
 * Plays the StatusNotifierWatcher side of the session bus for tests. The constructor takes the
 * session connection, exports an object at /StatusNotifierWatcher with the interface parsed from
 * the XML, and asks for the watcher's well-known name, whose acquire and loss callbacks set
 * owns_name_. Item registrations are kept in items_ and announced with a signal; property reads
 * report a registered host, version 0 and the item list. The destructor undoes these steps in
 * reverse and flushes the connection.
 */
#include "support/fake_status_notifier_watcher.h"

namespace kcrm::testing {
namespace {

// Only RegisterStatusNotifierItem changes anything; the unregistration and host signals are
// declared but not emitted in this file.
constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

}  // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher() {
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // Without a session bus, no object is exported and no name is requested.
  if (!bus_) return;
  node_ = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  static const GDBusInterfaceVTable vtable = {&FakeStatusNotifierWatcher::on_method,
                                              &FakeStatusNotifierWatcher::on_property, nullptr, {}};
  // interfaces[0] is the single interface in the XML. this is passed as user data with no free
  // function, so the destructor must unregister before the object goes away.
  registration_id_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node_->interfaces[0], &vtable,
                                                       this, nullptr, nullptr);
  // Owning the name is asynchronous, so tests poll owns_name() until the acquired callback has
  // run.
  owner_id_ = g_bus_own_name_on_connection(
      bus_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, gpointer self) { static_cast<FakeStatusNotifierWatcher*>(self)->owns_name_ = true; },
      +[](GDBusConnection*, const gchar*, gpointer self) { static_cast<FakeStatusNotifierWatcher*>(self)->owns_name_ = false; },
      this, nullptr);
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() {
  // The node info is released only after unregistering, because the exported interface comes from
  // it. The flush sends pending replies and signals before the connection reference is dropped.
  if (owner_id_) g_bus_unown_name(owner_id_);
  if (registration_id_) g_dbus_connection_unregister_object(bus_, registration_id_);
  if (node_) g_dbus_node_info_unref(node_);
  if (bus_) {
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
}

void FakeStatusNotifierWatcher::on_method(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
                                          const gchar* method, GVariant* parameters,
                                          GDBusMethodInvocation* invocation, gpointer self) {
  auto* watcher = static_cast<FakeStatusNotifierWatcher*>(self);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    // A path alone names an item of the sender's connection.
    std::string item = service[0] == '/' ? std::string(sender) + service : std::string(service);
    // Repeated registrations are not merged; each one appends another entry.
    watcher->items_.push_back(item);
    // A null destination broadcasts the signal to every listener.
    g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", item.c_str()), nullptr);
  }
  // Every call, host registration included, gets an empty success reply.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* FakeStatusNotifierWatcher::on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                                 const gchar* name, GError**, gpointer self) {
  auto* watcher = static_cast<FakeStatusNotifierWatcher*>(self);
  const std::string_view property = name;
  if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (property == "ProtocolVersion") return g_variant_new_int32(0);
  // The remaining declared property, RegisteredStatusNotifierItems, gets the recorded items as a
  // string array.
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  for (const auto& item : watcher->items_) g_variant_builder_add(&items, "s", item.c_str());
  return g_variant_builder_end(&items);
}

}  // namespace kcrm::testing
