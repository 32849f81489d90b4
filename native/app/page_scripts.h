#pragma once

#include <string_view>

namespace kcrm::app {

// Injected into the page at document start: defines window.__KCRM__.invoke(cmd, args) over the
// shell's "kcrm" message handler, and opens external links (target _blank, or Ctrl/Shift-click;
// http, https, mailto, tel) through the opener instead of navigating the window.
std::string_view page_user_script();

}  // namespace kcrm::app
