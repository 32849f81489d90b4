#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <span>
#include <string>

#include "base/result.h"
#include "platform/shell.h"

namespace kcrm::platform {

// Pixbufs of every image of the icon (the caller frees the list with g_object_unref items).
GList* icon_pixbufs(std::span<const IconImage> icon);

// Writes the largest image as "<dir>/<name>.png" for facilities that only take icon files.
Result<void> write_icon_png(std::span<const IconImage> icon, const std::string& dir, const std::string& name);

}  // namespace kcrm::platform
