/*
 * Routes the WebKit downloads of a web context to file paths. handle_downloads stores a
 * DownloadPolicy on the context and, for each download that starts, connects
 * on_decide_destination. That handler either picks a new, possibly numbered path in ~/Downloads
 * for automated runs or runs a modal save dialog. If no path is chosen, the download is cancelled;
 * otherwise the path, and whether it may replace a file, are set on the download.
 */
#include "platform/linux/gtk_downloads.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <utility>

#include "base/result.h"
#include "platform/download_target.h"
#include "platform/linux/g_callback.h"

namespace kcrm::platform {
namespace {

struct DownloadPolicy {
  DownloadTarget target;
  // Called when the dialog opens, so the parent window may change after registration; the function
  // may be empty.
  std::function<GtkWindow*()> parent;
};

struct GFree {
  void operator()(void* memory) const { g_free(memory); }
};
using GText = std::unique_ptr<char, GFree>;

// Refuse for paths chosen automatically; Allow only after the user confirmed the file in the
// dialog.
enum class Overwrite { Refuse, Allow };

struct Destination {
  std::string path;
  Overwrite overwrite;
};

// Automated runs: a new file in ~/Downloads, never one that is there already.
Result<Destination> automation_destination(const std::string& suggested) {
  auto folder = automation_download_folder(g_get_home_dir());
  if (!folder) return fail(folder.error());
  // Creates the folder, owner-only, before testing names, since free_download_path only checks
  // whether a path exists.
  if (g_mkdir_with_parents(folder->c_str(), 0700) != 0) return fail("cannot create the download folder");
  auto path = free_download_path(*folder, suggested,
                                 [](const std::string& candidate) { return g_file_test(candidate.c_str(), G_FILE_TEST_EXISTS); });
  if (!path) return fail(path.error());
  return Destination{std::move(*path), Overwrite::Refuse};
}

// The save dialog, opened on the user's download folder with the page's file name; fails when the
// user cancels. Replacing a file is confirmed in the dialog.
Result<Destination> asked_destination(const DownloadPolicy& policy, const std::string& suggested) {
  const std::string name = safe_download_name(suggested);
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new("Сохранить файл", policy.parent ? policy.parent() : nullptr,
                                                             GTK_FILE_CHOOSER_ACTION_SAVE, "Сохранить", "Отмена");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // The dialog asks before an existing file is replaced, which is why its path may overwrite.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // If the user's download folder is missing, the dialog keeps its own starting folder.
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
      folder && g_file_test(folder, G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, folder);
  }
  gtk_file_chooser_set_current_name(chooser, name.c_str());
  std::string path;
  // Runs a nested main loop until the user answers; any response other than accept leaves the path
  // empty.
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    GText file(gtk_file_chooser_get_filename(chooser));
    if (file) path = file.get();
  }
  g_object_unref(dialog);
  // An empty path covers both a cancelled dialog and an accepted one that returned no local file
  // name.
  if (path.empty()) return fail("the user cancelled the download");
  return Destination{std::move(path), Overwrite::Allow};
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  const auto& policy = *static_cast<const DownloadPolicy*>(data);
  const std::string name = suggested ? suggested : "";
  auto destination = policy.target == DownloadTarget::DownloadsFolder ? automation_destination(name)
                                                                      : asked_destination(policy, name);
  if (!destination) {
    webkit_download_cancel(download);
    // TRUE tells WebKit the destination was decided here, even for a cancelled download.
    return TRUE;
  }
  webkit_download_set_allow_overwrite(download, destination->overwrite == Overwrite::Allow);
  // WebKitGTK 4.1 takes a file system path here (the 4.0 API took a file:// URI).
  webkit_download_set_destination(download, destination->path.c_str());
  return TRUE;
}

}  // namespace

void handle_downloads(WebKitWebContext* context, DownloadTarget target, std::function<GtkWindow*()> parent) {
  // Owned by the context from here on.
  DownloadPolicy* policy = std::make_unique<DownloadPolicy>(DownloadPolicy{target, std::move(parent)}).release();
  // The destroy notify wraps the pointer in a temporary unique_ptr, which deletes the policy when
  // the context drops its data.
  g_object_set_data_full(G_OBJECT(context), "kcrm-download-policy", policy,
                         [](gpointer data) { std::unique_ptr<DownloadPolicy>(static_cast<DownloadPolicy*>(data)); });
  g_signal_connect(context, "download-started",
                   as_callback(+[](WebKitWebContext*, WebKitDownload* download, gpointer data) {
                     // Every download gets the same policy pointer as its handler data.
                     g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), data);
                   }),
                   policy);
}

}  // namespace kcrm::platform
