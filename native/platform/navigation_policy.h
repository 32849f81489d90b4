#pragma once

#include <string_view>

namespace kcrm::platform {

enum class NavigationTarget { ExistingFrame, NewWindow };
enum class NavigationCause { LinkClick, Other };  // Other: script, form, reload, drop, redirect...
enum class NavigationVerdict { Load, OpenExternally, Download, Drop };

// What the web view does with a navigation to `uri`. Frames stay on the app's own scheme (and on
// the blank documents and blobs the page makes itself); a `data:` address is saved as a download,
// never shown; a clicked http, https, mailto or tel link goes to the desktop's opener instead;
// everything else, and every new window, is dropped.
NavigationVerdict decide_navigation(std::string_view uri, std::string_view app_scheme, NavigationTarget target,
                                    NavigationCause cause);

}  // namespace kcrm::platform
