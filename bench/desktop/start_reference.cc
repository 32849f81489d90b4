// The reference for the client's start figure: the smallest WebKitGTK window that shows a static page
// from a custom scheme, with the client's toolkit (GTK 3, WebKitGTK 4.1) and the client's view settings
// (no GPU compositing, no GL display, no DMA-BUF renderer). It prints one JSON line of its start marks,
// counted from its own process start like the client's:
//   loadFinishedMs  the first page's load finished (WebKit's load-changed, as the client records it)
//   paintedMs       the page's message, posted from the frame after its load event
// and ends, unless --stay is given (then it stays open for memory figures).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "app/start_marks.h"

namespace {

constexpr char kScheme[] = "benchref";
constexpr char kHandler[] = "benchref";

// A page of the client's kind in miniature: a heading, a form and a table, with a script that
// reports the first painted frame after the load event.
constexpr char kPage[] = R"(<!doctype html>
<html lang="ru"><head><meta charset="utf-8"><title>Эталон</title>
<style>body{font:14px sans-serif;margin:24px}table{border-collapse:collapse}td{border:1px solid #ccc;padding:4px}</style>
</head><body>
<h1>Эталонное окно</h1>
<form><label>Логин <input name="login"></label> <button type="button">Войти</button></form>
<table><tr><td>1</td><td>Один</td></tr><tr><td>2</td><td>Два</td></tr></table>
<script>
addEventListener('load', () => requestAnimationFrame(() => setTimeout(() =>
  window.webkit.messageHandlers.benchref.postMessage('painted'), 0)));
</script>
</body></html>
)";

struct Marks {
  std::optional<double> load_finished_ms;
  std::optional<double> painted_ms;
  bool stay = false;
};

std::string number(const std::optional<double>& ms) {
  if (!ms) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", *ms);
  return text;
}

void report_when_done(Marks& marks) {
  if (!marks.load_finished_ms || !marks.painted_ms) return;
  std::printf("{\"loadFinishedMs\":%s,\"paintedMs\":%s}\n", number(marks.load_finished_ms).c_str(),
              number(marks.painted_ms).c_str());
  std::fflush(stdout);
  if (!marks.stay) gtk_main_quit();
}

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  GBytes* bytes = g_bytes_new_static(kPage, std::strlen(kPage));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, "text/html; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& marks = *static_cast<Marks*>(data);
  if (event != WEBKIT_LOAD_FINISHED || marks.load_finished_ms) return;
  marks.load_finished_ms = kcrm::app::ms_since_process_start();
  report_when_done(marks);
}

void on_page_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  auto& marks = *static_cast<Marks*>(data);
  if (marks.painted_ms) return;
  marks.painted_ms = kcrm::app::ms_since_process_start();
  report_when_done(marks);
}

}  // namespace

int main(int argc, char** argv) {
  Marks marks;
  marks.stay = argc > 1 && std::strcmp(argv[1], "--stay") == 0;
  g_setenv("GDK_GL", "disable", FALSE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "start_reference: cannot open the display\n");
    return 1;
  }
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, kScheme, serve_page, nullptr, nullptr);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(manager, kHandler);
  g_signal_connect(manager, "script-message-received::benchref", G_CALLBACK(on_page_message), &marks);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            manager, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(manager);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &marks);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "start reference");
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);  // the client's window
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "benchref://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
  return 0;
}
