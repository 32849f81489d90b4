/*
 * Turns the embedded RGBA icon images into GdkPixbufs for GTK windows, or writes the largest one
 * as a PNG file for consumers that load icons from disk. Each pixbuf wraps the image bytes without
 * copying them.
 */
#include "platform/linux/gtk_icon.h"

#include <glib/gstdio.h>

#include <algorithm>

namespace kcrm::platform {
namespace {

GdkPixbuf* pixbuf_of(const IconImage& image) {
  // Borrowed pixels: the icon data is static for the life of the process.
  return gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, image.size, image.size,
                                  image.size * 4, nullptr, nullptr);
}

}  // namespace

GList* icon_pixbufs(std::span<const IconImage> icon) {
  GList* list = nullptr;
  // Each pixbuf in the list carries one new reference, which whoever receives the list must
  // release.
  for (const auto& image : icon) list = g_list_append(list, pixbuf_of(image));
  return list;
}

Result<void> write_icon_png(std::span<const IconImage> icon, const std::string& dir, const std::string& name) {
  if (icon.empty()) return fail("App icon missing");
  // Images are compared by edge length; when sizes tie, the first of the largest images is used.
  auto largest = std::max_element(icon.begin(), icon.end(),
                                  [](const IconImage& a, const IconImage& b) { return a.size < b.size; });
  // The folder is created owner-only if it is missing.
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return fail("cannot create " + dir);
  GdkPixbuf* pixbuf = pixbuf_of(*largest);
  std::string path = dir + "/" + name + ".png";
  GError* error = nullptr;
  gboolean saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
  // The pixbuf is released whether or not saving worked; the error message is copied before the
  // error is cleared.
  g_object_unref(pixbuf);
  if (!saved) {
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    return fail("cannot write the tray icon: " + text);
  }
  return {};
}

}  // namespace kcrm::platform
