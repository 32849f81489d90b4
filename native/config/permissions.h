#pragma once

#include <span>
#include <string_view>

namespace kcrm::config {

// Plugin commands are named "plugin:<plugin>|<command>", e.g. "plugin:window|show",
// "plugin:notification|notify", "plugin:opener|open_url".
struct AllowedCommand {
  std::string_view name;
  std::string_view group;  // "core", "window", "notification", "opener"
};

struct Capability {
  std::string_view identifier;
  std::string_view description;
  std::span<const std::string_view> windows;
  bool local_content;  // granted to the embedded (local) content
  std::span<const AllowedCommand> commands;
  std::span<const std::string_view> opener_url_scope;  // patterns where '*' matches any run of characters
};

const Capability& desktop_capability();

enum class Permission { Allowed, Refused };

// Whether the page in window `window_label` may invoke `command`. The own commands are always
// allowed; the opener command additionally needs `url` inside the opener URL scope.
Permission check_command(std::string_view window_label, std::string_view command, std::string_view url = {});

// Whether `url` matches one of the opener scope patterns.
bool opener_url_in_scope(std::string_view url);

}  // namespace kcrm::config
