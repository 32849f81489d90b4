#include "platform/linux/gtk_downloads.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/linux/g_callback.h"

namespace kcrm::platform {
namespace {

struct DownloadPolicy {
  DownloadTarget target;
  std::function<GtkWindow*()> parent;
};

struct GFree {
  void operator()(void* memory) const { g_free(memory); }
};
using GText = std::unique_ptr<char, GFree>;

// Only the last path element of what the page suggests, never "." or "..": the page cannot
// choose a folder.
std::string safe_file_name(const char* suggested) {
  GText base(g_path_get_basename(suggested && *suggested ? suggested : "download"));
  std::string name(base.get());
  if (name == "." || name == ".." || name == "/" || name.empty()) name = "download";
  return name;
}

std::string chosen_path(const DownloadPolicy& policy, const std::string& name) {
  if (policy.target == DownloadTarget::DownloadsFolder) {
    GText folder(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
    g_mkdir_with_parents(folder.get(), 0700);
    GText path(g_build_filename(folder.get(), name.c_str(), nullptr));
    return path.get();
  }
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new("Сохранить файл", policy.parent ? policy.parent() : nullptr,
                                                             GTK_FILE_CHOOSER_ACTION_SAVE, "Сохранить", "Отмена");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, name.c_str());
  std::string path;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    GText file(gtk_file_chooser_get_filename(chooser));
    if (file) path = file.get();
  }
  g_object_unref(dialog);
  return path;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  const auto& policy = *static_cast<const DownloadPolicy*>(data);
  std::string path = chosen_path(policy, safe_file_name(suggested));
  if (path.empty()) {
    webkit_download_cancel(download);
    return TRUE;
  }
  GText uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_allow_overwrite(download, TRUE);  // the dialog asked already; automation replaces
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

}  // namespace

void handle_downloads(WebKitWebContext* context, DownloadTarget target, std::function<GtkWindow*()> parent) {
  // Owned by the context from here on.
  DownloadPolicy* policy = std::make_unique<DownloadPolicy>(DownloadPolicy{target, std::move(parent)}).release();
  g_object_set_data_full(G_OBJECT(context), "kcrm-download-policy", policy,
                         [](gpointer data) { std::unique_ptr<DownloadPolicy>(static_cast<DownloadPolicy*>(data)); });
  g_signal_connect(context, "download-started",
                   as_callback(+[](WebKitWebContext*, WebKitDownload* download, gpointer data) {
                     g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), data);
                   }),
                   policy);
}

}  // namespace kcrm::platform
