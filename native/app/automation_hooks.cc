/*
 * Registers four test commands on the router through add_unchecked_command, so they skip the
 * plugin permission check. The lambdas capture shell, tray and marks by reference, so these
 * objects must outlive the router. close_window and tray_item answer with the error text of a
 * missing window, a refused close or a failed menu choice.
 */
#include "app/automation_hooks.h"

#include "tray/activation.h"

namespace kcrm::app {

void add_automation_hooks(CommandRouter& router, platform::Shell& shell, platform::Tray& tray,
                          const StartMarks& marks) {
  using nlohmann::json;
  router.add_unchecked_command("automation:close_window", [&shell](const json&) -> platform::InvokeResult {
    platform::Window* main = shell.window(tray::kMainWindow);
    if (!main) return fail("no window main");
    if (auto closed = main->request_close(); !closed) return fail(closed.error());
    return platform::PageValue(nullptr);
  });
  router.add_unchecked_command("automation:window_state", [&shell](const json&) -> platform::InvokeResult {
    platform::Window* main = shell.window(tray::kMainWindow);
    // visible is false whenever the window does not exist, because && stops before is_visible is
    // called.
    return platform::PageValue{{"exists", main != nullptr}, {"visible", main && main->is_visible()}};
  });
  router.add_unchecked_command("automation:tray_item", [&tray](const json& args) -> platform::InvokeResult {
    if (!args.is_object() || !args.contains("id") || !args["id"].is_string()) return fail("tray_item: id missing");
    if (auto chosen = tray.activate_menu_item(args["id"].get<std::string>()); !chosen) return fail(chosen.error());
    return platform::PageValue(nullptr);
  });
  router.add_unchecked_command("automation:start_marks",
                               [&marks](const json&) -> platform::InvokeResult { return marks.to_json(); });
}

}  // namespace kcrm::app
