#include "platform/navigation_policy.h"

#include <algorithm>
#include <string>

namespace kcrm::platform {

namespace {

// The lower-cased scheme of `uri`, or empty when it has none.
std::string scheme_of(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme(uri.substr(0, colon));
  const bool valid = std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
  });
  if (!valid || !((scheme[0] >= 'a' && scheme[0] <= 'z') || (scheme[0] >= 'A' && scheme[0] <= 'Z'))) return {};
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return scheme;
}

}  // namespace

NavigationVerdict decide_navigation(std::string_view uri, std::string_view app_scheme, NavigationTarget target,
                                    NavigationCause cause) {
  if (target == NavigationTarget::NewWindow) return NavigationVerdict::Drop;
  const std::string scheme = scheme_of(uri);
  if (scheme.empty()) return NavigationVerdict::Drop;
  if (scheme == app_scheme) return NavigationVerdict::Load;
  if (uri == "about:blank" || uri == "about:srcdoc") return NavigationVerdict::Load;
  // Blobs the own page made (a file it offers for download, say) carry its origin.
  if (scheme == "blob" && scheme_of(uri.substr(5)) == app_scheme) return NavigationVerdict::Load;
  // A file the page built inline (a link with `download`): saved, never rendered in the frame.
  if (scheme == "data") return NavigationVerdict::Download;
  if (scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel") {
    return cause == NavigationCause::LinkClick ? NavigationVerdict::OpenExternally : NavigationVerdict::Drop;
  }
  return NavigationVerdict::Drop;
}

}  // namespace kcrm::platform
