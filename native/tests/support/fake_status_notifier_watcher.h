#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace kcrm::testing {

// org.kde.StatusNotifierWatcher on the session bus with a host always registered: records the items
// that register. Serves on the thread-default main context of its creator.
class FakeStatusNotifierWatcher {
 public:
  FakeStatusNotifierWatcher();
  ~FakeStatusNotifierWatcher();
  FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
  FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

  bool owns_name() const { return owns_name_; }
  const std::vector<std::string>& items() const { return items_; }

 private:
  static void on_method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                               gpointer self);

  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint registration_id_ = 0;
  guint owner_id_ = 0;
  bool owns_name_ = false;
  std::vector<std::string> items_;
};

}  // namespace kcrm::testing
