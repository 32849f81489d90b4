/*
 * Decides which commands the page in a window may invoke, from constant lists compiled in.
 * check_command lets the own commands through first, whatever the window. Anything else needs the
 * "main" window and an exact name in kCommands, and the opener command also needs its URL to match
 * a scope pattern. desktop_capability exposes the same arrays as spans.
 */
#include "config/permissions.h"

#include <algorithm>
#include <array>

namespace kcrm::config {

namespace {

// Matched before the window check, so these names pass from any window label, an empty one
// included.
constexpr std::array<std::string_view, 5> kOwnCommands{
    "crm_api_request", "crm_clear_session", "check_desktop_update", "install_desktop_update", "restart_desktop_app"};

// Shared by its kCommands entry and the extra scope test in check_command, so both compare the
// same name.
constexpr std::string_view kOpenUrl = "plugin:opener|open_url";

constexpr std::array<std::string_view, 1> kWindows{"main"};

constexpr std::array<std::string_view, 4> kOpenerScope{"https://*", "http://*", "mailto:*", "tel:*"};

// Names are compared whole and case-sensitively; the group is a label only and check_command never
// reads it.
constexpr AllowedCommand kCommands[] = {
    // shell core: read-only default queries
    {"plugin:app|version", "core"},
    {"plugin:app|name", "core"},
    {"plugin:app|tauri_version", "core"},
    {"plugin:app|identifier", "core"},
    {"plugin:path|resolve_directory", "core"},
    {"plugin:path|resolve", "core"},
    {"plugin:path|normalize", "core"},
    {"plugin:path|join", "core"},
    {"plugin:path|dirname", "core"},
    {"plugin:path|extname", "core"},
    {"plugin:path|basename", "core"},
    {"plugin:path|is_absolute", "core"},
    {"plugin:image|new", "core"},
    {"plugin:image|from_bytes", "core"},
    {"plugin:image|from_path", "core"},
    {"plugin:image|rgba", "core"},
    {"plugin:image|size", "core"},
    {"plugin:event|listen", "core"},
    {"plugin:event|unlisten", "core"},
    {"plugin:event|emit", "core"},
    {"plugin:event|emit_to", "core"},
    {"plugin:window|get_all_windows", "core"},
    {"plugin:window|scale_factor", "core"},
    {"plugin:window|inner_position", "core"},
    {"plugin:window|outer_position", "core"},
    {"plugin:window|inner_size", "core"},
    {"plugin:window|outer_size", "core"},
    {"plugin:window|is_fullscreen", "core"},
    {"plugin:window|is_minimized", "core"},
    {"plugin:window|is_maximized", "core"},
    {"plugin:window|is_focused", "core"},
    {"plugin:window|is_decorated", "core"},
    {"plugin:window|is_resizable", "core"},
    {"plugin:window|is_maximizable", "core"},
    {"plugin:window|is_minimizable", "core"},
    {"plugin:window|is_closable", "core"},
    {"plugin:window|is_visible", "core"},
    {"plugin:window|is_enabled", "core"},
    {"plugin:window|title", "core"},
    {"plugin:window|current_monitor", "core"},
    {"plugin:window|primary_monitor", "core"},
    {"plugin:window|monitor_from_point", "core"},
    {"plugin:window|available_monitors", "core"},
    {"plugin:window|cursor_position", "core"},
    {"plugin:window|theme", "core"},
    {"plugin:window|is_always_on_top", "core"},
    {"plugin:webview|get_all_webviews", "core"},
    {"plugin:webview|webview_position", "core"},
    {"plugin:webview|webview_size", "core"},
    {"plugin:menu|new", "core"},
    {"plugin:menu|append", "core"},
    {"plugin:menu|prepend", "core"},
    {"plugin:menu|insert", "core"},
    {"plugin:menu|remove", "core"},
    {"plugin:menu|remove_at", "core"},
    {"plugin:menu|items", "core"},
    {"plugin:menu|get", "core"},
    {"plugin:menu|popup", "core"},
    {"plugin:menu|create_default", "core"},
    {"plugin:menu|text", "core"},
    {"plugin:menu|set_text", "core"},
    {"plugin:menu|is_enabled", "core"},
    {"plugin:menu|set_enabled", "core"},
    {"plugin:menu|set_accelerator", "core"},
    {"plugin:menu|is_checked", "core"},
    {"plugin:menu|set_checked", "core"},
    {"plugin:menu|set_icon", "core"},
    {"plugin:tray|new", "core"},
    {"plugin:tray|get_by_id", "core"},
    {"plugin:tray|remove_by_id", "core"},
    {"plugin:tray|set_icon", "core"},
    {"plugin:tray|set_menu", "core"},
    {"plugin:tray|set_tooltip", "core"},
    {"plugin:tray|set_title", "core"},
    {"plugin:tray|set_visible", "core"},
    {"plugin:tray|set_show_menu_on_left_click", "core"},
    {"plugin:resources|close", "core"},
    // window: show, un-minimise, focus
    {"plugin:window|show", "window"},
    {"plugin:window|unminimize", "window"},
    {"plugin:window|set_focus", "window"},
    // notification: every command of the plugin
    {"plugin:notification|is_permission_granted", "notification"},
    {"plugin:notification|request_permission", "notification"},
    {"plugin:notification|permission_state", "notification"},
    {"plugin:notification|check_permissions", "notification"},
    {"plugin:notification|notify", "notification"},
    {"plugin:notification|show", "notification"},
    {"plugin:notification|batch", "notification"},
    {"plugin:notification|cancel", "notification"},
    {"plugin:notification|get_pending", "notification"},
    {"plugin:notification|get_active", "notification"},
    {"plugin:notification|remove_active", "notification"},
    {"plugin:notification|register_action_types", "notification"},
    {"plugin:notification|register_listener", "notification"},
    {"plugin:notification|create_channel", "notification"},
    {"plugin:notification|delete_channel", "notification"},
    {"plugin:notification|list_channels", "notification"},
    // opener: open a URL with the default handler, within the scope
    {kOpenUrl, "opener"},
};

// Static storage, so the pointer AppContext keeps from desktop_capability stays valid for the
// whole process; its spans view the arrays above.
constexpr Capability kCapability{
    .identifier = "kalderovin-crm-desktop",
    .description = "Kalderovin CRM native Windows client",
    .windows = kWindows,
    .local_content = true,
    .commands = kCommands,
    .opener_url_scope = kOpenerScope,
};

// '*' matches any run of characters (including none); everything else matches itself exactly.
bool glob_match(std::string_view pattern, std::string_view text) {
  // Greedy match that remembers the last star; on a mismatch it retries with that star covering
  // one more character of text.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // Records the star and the text position it starts covering; at first it covers nothing.
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // For "a*b" against "axxb", 'b' fails against each x and the star grows to cover it, until
      // 'b' meets 'b'.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

const Capability& desktop_capability() { return kCapability; }

bool opener_url_in_scope(std::string_view url) {
  return std::any_of(kOpenerScope.begin(), kOpenerScope.end(),
                     [&](std::string_view pattern) { return glob_match(pattern, url); });
}

Permission check_command(std::string_view window_label, std::string_view command, std::string_view url) {
  // Own commands skip both the window list and kCommands, so they need no entry in either.
  if (std::find(kOwnCommands.begin(), kOwnCommands.end(), command) != kOwnCommands.end()) return Permission::Allowed;
  // Every other command needs a window label listed in kWindows, which holds only "main".
  if (std::find(kWindows.begin(), kWindows.end(), window_label) == kWindows.end()) return Permission::Refused;
  const bool listed = std::any_of(std::begin(kCommands), std::end(kCommands),
                                  [&](const AllowedCommand& allowed) { return allowed.name == command; });
  if (!listed) return Permission::Refused;
  // Other commands ignore url; for the opener, an empty url matches no pattern, because every
  // pattern starts with a literal character, and is refused.
  if (command == kOpenUrl && !opener_url_in_scope(url)) return Permission::Refused;
  return Permission::Allowed;
}

}  // namespace kcrm::config
