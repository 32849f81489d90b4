// kcrm_fake_tray_watcher: a StatusNotifierWatcher with a host for the journeys' private D-Bus
// session, so that the desktop client finds a tray host there. Ends on SIGTERM or SIGINT.
#include <glib-unix.h>

#include <csignal>

#include "support/fake_status_notifier_watcher.h"

int main() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  kcrm::testing::FakeStatusNotifierWatcher watcher;
  for (int signal : {SIGTERM, SIGINT}) {
    g_unix_signal_add(signal, +[](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop);
  }
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
