#pragma once

#include <functional>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebContext WebKitWebContext;

namespace kcrm::platform {

enum class DownloadTarget {
  // The user picks the file in a save dialog that suggests the page's file name.
  AskUser,
  // Straight into ~/Downloads under the page's file name (numbered when taken), so an automated
  // run can read it.
  DownloadsFolder,
};

// Saves the page's downloads (a link with `download`, a blob the page made) of every view of the
// context. `parent` gives the window the save dialog belongs to.
void handle_downloads(WebKitWebContext* context, DownloadTarget target, std::function<GtkWindow*()> parent);

}  // namespace kcrm::platform
