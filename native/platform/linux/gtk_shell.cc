/*
 * Implements the Linux shell: one GTK window holding a WebKit view whose pages come from an
 * app-specific URI scheme, with answers drawn from the setup's embedded assets. start() must run
 * first: it opens the display, builds the web context, then wires the scheme, languages,
 * downloads, automation and certificate trust before it creates the view and window and loads the
 * start page. Page scripts reach the host through a script message handler whose replies stay open
 * in PendingReply until post_to_main() delivers them on the main loop. Window and navigation
 * signals go to the setup's handlers, and GtkMainWindow's pointers are cleared by the destroy
 * handler so every window method reports "window is gone" afterwards.
 */
#include "platform/linux/gtk_shell.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "platform/linux/g_callback.h"
#include "platform/linux/g_ptr.h"
#include "platform/linux/gtk_downloads.h"
#include "platform/linux/gtk_icon.h"
#include "platform/linux/host_certificate.h"
#include "platform/linux/jsc_value_from_json.h"
#include "platform/navigation_policy.h"

namespace kcrm::platform {
namespace {

// Name of the script message handler; it is also the detail of the reply signal connected in
// register_bridge.
constexpr const char* kMessageHandler = "kcrm";
// Upper bound for the doubling wait between certificate fetch attempts.
constexpr guint kLongestTrustRetrySeconds = 30;

// Frees strings that GLib or JSC return, such as the text from jsc_value_to_string.
struct GFreeDeleter {
  void operator()(void* memory) const { g_free(memory); }
};
using GString_ = std::unique_ptr<char, GFreeDeleter>;

// One pending invoke: the page's promise stays open until finish() runs on the main loop.
class PendingReply {
 public:
  // Takes its own reference on the reply and on the context, so the answer can come after the
  // signal handler has returned; the destructor drops both exactly once, which is why copying is
  // deleted.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Runs on the main loop only, through post_to_main; a failed result becomes a JS error message,
  // and a success is converted from JSON into a value of the page's context.
  void finish(const InvokeResult& result) {
    if (!result.ok()) {
      webkit_script_message_reply_return_error_message(reply_, result.error().c_str());
      return;
    }
    GPtr<JSCValue> value(jsc_value_from_json(context_, result.value()));
    if (!value) {
      webkit_script_message_reply_return_error_message(reply_, "the host answer could not be read");
      return;
    }
    webkit_script_message_reply_return_value(reply_, value.get());
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// Always queued (never run in place), so an answer finished on a worker after the loop ended is
// dropped instead of touching the toolkit from that worker.
void post_to_main(std::function<void()> task) {
  // The task moves to the heap because the idle source carries only a pointer; the destroy notify
  // deletes it whether the source ran or was dropped.
  auto* heap = std::make_unique<std::function<void()>>(std::move(task)).release();
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Each posted task runs at most once.
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data)); });
}

class GtkMainWindow final : public Window {
 public:
  GtkWidget* widget = nullptr;
  WebKitWebView* view = nullptr;

  Result<void> show() override {
    if (!widget) return fail("window is gone");
    gtk_widget_show(widget);
    return {};
  }
  Result<void> hide() override {
    if (!widget) return fail("window is gone");
    gtk_widget_hide(widget);
    return {};
  }
  Result<void> unminimize() override {
    if (!widget) return fail("window is gone");
    gtk_window_deiconify(GTK_WINDOW(widget));
    return {};
  }
  Result<void> set_focus() override {
    if (!widget) return fail("window is gone");
    gtk_window_present_with_time(GTK_WINDOW(widget), GDK_CURRENT_TIME);
    return {};
  }
  Result<void> request_close() override {
    if (!widget) return fail("window is gone");
    gtk_window_close(GTK_WINDOW(widget));
    return {};
  }
  bool is_visible() const override { return widget && gtk_widget_get_visible(widget); }
  // The script runs without a callback, so its result and any exception are discarded.
  Result<void> evaluate_script(const std::string& script) override {
    if (!view) return fail("window is gone");
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
  }
};

class GtkShell final : public Shell {
 public:
  // page_prefix_ reads setup_ after setup_ has been moved in, which holds only because setup_ is
  // declared before page_prefix_.
  explicit GtkShell(ShellSetup setup) : setup_(std::move(setup)), page_prefix_(setup_.scheme + "://localhost/") {
    // The view never draws with the GPU (hardware acceleration is off below), yet GDK would open a
    // GLX display in gtk_init (loading the GL driver: llvmpipe with LLVM where there is no GPU)
    // and WebKit would set up its DMA-BUF renderer, for nothing. Set before any toolkit call and
    // inherited by the web processes; a value the user set wins.
    g_setenv("GDK_GL", "disable", FALSE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  }

  // Destroying the widget fires the destroy handler, which clears the window's pointers.
  ~GtkShell() override {
    if (window_.widget) gtk_widget_destroy(window_.widget);
  }

  void set_invoke_handler(InvokeHandler handler) override { invoke_ = std::move(handler); }
  void set_close_handler(CloseHandler handler) override { close_ = std::move(handler); }
  void set_toast_handler(ToastHandler handler) override { toast_ = std::move(handler); }

  Result<void> start() override;

  Window* window(std::string_view label) override {
    // Only the configured label finds the window, and only while its widget exists.
    return label == setup_.window.label && window_.widget ? &window_ : nullptr;
  }

  int run() override {
    gtk_main();
    return exit_code_;
  }

  void quit(int exit_code) override {
    exit_code_ = exit_code;
    // Hiding first makes the window disappear even before the loop unwinds; gtk_main_quit is
    // called only while a main loop is running.
    if (window_.widget) gtk_widget_hide(window_.widget);
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  void close_window() override {
    if (!window_.widget) return;
    gtk_widget_destroy(window_.widget);  // the destroy handler forgets the widget and the view
    // Syncing waits until the display server has processed the destroy, so the window is gone when
    // the call returns.
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
  }

  void post(std::function<void()> task) override { post_to_main(std::move(task)); }

 private:
  WebKitWebContext* context() const { return context_.get(); }
  void register_scheme();
  void apply_languages();
  void register_bridge(WebKitUserContentManager* manager);
  void enable_automation();
  // Heap state carried by a retry timeout: the shell and the wait that was just used, which the
  // next attempt doubles.
  struct TrustRetry {
    GtkShell* shell;
    guint waited_seconds;
  };
  void trust_host_certificate(guint retry_seconds);
  GtkWidget* create_view();
  void build_window(GtkWidget* view);

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer);
  static gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);

  // Own: the message carries the bridge key, which only the user script of the own page's top
  // frame holds, and the view still shows the own page.
  PageOrigin origin_of(const nlohmann::json& message) const {
    const auto key = message.find("key");
    // An empty bridge key never counts as a match, so every message is then treated as Foreign.
    const bool keyed = !setup_.bridge_key.empty() && key != message.end() && key->is_string() &&
                       key->get_ref<const std::string&>() == setup_.bridge_key;
    const char* uri = window_.view ? webkit_web_view_get_uri(window_.view) : nullptr;
    // Both tests are needed: the key proves the sender is the injected script, and the URI prefix
    // proves the view has not navigated away from the own pages.
    return keyed && uri && g_str_has_prefix(uri, page_prefix_.c_str()) ? PageOrigin::Own : PageOrigin::Foreign;
  }

  ShellSetup setup_;
  std::string page_prefix_;
  InvokeHandler invoke_;
  CloseHandler close_;
  ToastHandler toast_;
  GPtr<WebKitWebContext> context_;
  GtkMainWindow window_;
  gulong first_load_handler_ = 0;
  int exit_code_ = 0;
};

void GtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A null path is served as "/"; without an assets callback every request ends as not found.
  auto asset = shell->setup_.assets ? shell->setup_.assets(path ? path : "/") : std::nullopt;
  if (!asset) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no embedded file for %s", path ? path : "/");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The size is read before the body is moved onto the heap.
  const auto size = static_cast<gint64>(asset->body.size());
  // The heap string lives as long as the GBytes that points into it; the free function deletes it
  // once the stream drops the bytes.
  auto* body = std::make_unique<std::string>(std::move(asset->body)).release();
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer data) { std::unique_ptr<std::string>(static_cast<std::string*>(data)); },
                                             body);
  GPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), asset->media_type.c_str());
  // Without the header fetch() answers would report no content type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->media_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Answers an invoke from the page; TRUE tells WebKit the reply is handled here, which every branch
// returns since each one answers.
gboolean GtkShell::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  // The handler may answer from any thread; the answer only queues the finish on the main loop.
  InvokeReply answer = [pending](InvokeResult result) {
    post_to_main([pending, result = std::move(result)] { pending->finish(result); });
  };
  if (!jsc_value_is_string(value)) {
    answer(fail("invoke: malformed message"));
    return TRUE;
  }
  GString_ text(jsc_value_to_string(value));
  // Parsing without exceptions yields a discarded value on bad JSON, which fails the is_object
  // test below.
  auto message = nlohmann::json::parse(text.get(), nullptr, false);
  auto command = message.is_object() ? message.find("cmd") : message.end();
  if (!message.is_object() || command == message.end() || !command->is_string()) {
    answer(fail("invoke: malformed message"));
    return TRUE;
  }
  // A missing "args" becomes an empty object.
  nlohmann::json args = message.value("args", nlohmann::json::object());
  if (!shell->invoke_) {
    answer(fail("invoke: no command handler"));
    return TRUE;
  }
  shell->invoke_(command->get<std::string>(), args, shell->origin_of(message), std::move(answer));
  return TRUE;
}

gboolean GtkShell::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  // TRUE keeps the window open; FALSE lets GTK destroy it, which fires the destroy handler.
  if (shell->close_ && shell->close_(shell->window_) == CloseDecision::Keep) return TRUE;
  return FALSE;
}

gboolean GtkShell::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  // Only notifications: camera, microphone, location and the rest stay refused.
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  // TRUE marks the request as answered, so WebKit applies no default decision.
  return TRUE;
}

gboolean GtkShell::on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  if (shell->toast_) {
    const char* title = webkit_notification_get_title(notification);
    const char* body = webkit_notification_get_body(notification);
    // A missing title or body becomes an empty string.
    shell->toast_(Toast{title ? title : "", body ? body : ""});
  }
  // TRUE stops WebKit's own notification even when no toast handler is set.
  return TRUE;
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self) {
  // Response decisions keep WebKit's default handling; only navigation and new-window actions
  // reach decide_navigation.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // the navigation was already let through
  auto* shell = static_cast<GtkShell*>(self);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Counts as a link click only when the user actually clicked, not when script followed a link.
  const bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                       webkit_navigation_action_is_user_gesture(action);
  const auto verdict = decide_navigation(
      uri ? uri : "", shell->setup_.scheme,
      type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationTarget::NewWindow
                                                            : NavigationTarget::ExistingFrame,
      clicked ? NavigationCause::LinkClick : NavigationCause::Other);
  switch (verdict) {
    case NavigationVerdict::Load: webkit_policy_decision_use(decision); break;
    case NavigationVerdict::OpenExternally:
      webkit_policy_decision_ignore(decision);
      if (shell->setup_.open_externally) shell->setup_.open_externally(uri);
      break;
    case NavigationVerdict::Download: webkit_policy_decision_download(decision); break;
    case NavigationVerdict::Drop: webkit_policy_decision_ignore(decision); break;
  }
  return TRUE;
}

void GtkShell::register_scheme() {
  // Every request for the scheme reaches on_scheme_request with this shell as user data.
  webkit_web_context_register_uri_scheme(context(), setup_.scheme.c_str(), &GtkShell::on_scheme_request, this,
                                         nullptr);
  // The page may raise toasts from the first moment without asking.
  std::string origin_uri = setup_.scheme + "://localhost";
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(origin_uri.c_str());
  GList* allowed = g_list_append(nullptr, origin);
  webkit_web_context_initialize_notification_permissions(context(), allowed, nullptr);
  g_list_free(allowed);
  webkit_security_origin_unref(origin);
}

void GtkShell::apply_languages() {
  // With no languages set, WebKit's defaults for languages and spell checking stay.
  if (setup_.languages.empty()) return;
  std::vector<const char*> languages;
  std::vector<std::string> dictionaries;
  for (const auto& language : setup_.languages) {
    languages.push_back(language.c_str());
    // Dictionaries are named with an underscore ("ru_RU"); a missing one is skipped by WebKit.
    std::string dictionary = language;
    // For example "en-US" becomes the dictionary "en_US".
    std::replace(dictionary.begin(), dictionary.end(), '-', '_');
    dictionaries.push_back(std::move(dictionary));
  }
  // WebKit takes NULL-terminated arrays.
  languages.push_back(nullptr);
  // The name pointers are collected only after dictionaries has stopped growing, because growing
  // it could move the strings and leave earlier c_str() pointers dangling.
  std::vector<const char*> dictionary_names;
  for (const auto& name : dictionaries) dictionary_names.push_back(name.c_str());
  dictionary_names.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context(), languages.data());
  webkit_web_context_set_spell_checking_languages(context(), dictionary_names.data());
  webkit_web_context_set_spell_checking_enabled(context(), TRUE);
}

void GtkShell::register_bridge(WebKitUserContentManager* manager) {
  // Registered with reply so each message carries a WebKitScriptMessageReply for
  // on_script_message.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageHandler, nullptr);
  std::string signal = std::string("script-message-with-reply-received::") + kMessageHandler;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(&GtkShell::on_script_message), this);
  // Only the own page gets the bridge.
  const std::string own_pages = page_prefix_ + "*";
  // The pattern page_prefix_ followed by "*" matches every path under the own scheme's localhost.
  const char* const allow_list[] = {own_pages.c_str(), nullptr};
  // Injected at document start into the top frame only, so the script and its bridge key exist
  // before page scripts run and never in subframes.
  WebKitUserScript* script =
      webkit_user_script_new(setup_.user_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void GtkShell::enable_automation() {
  webkit_web_context_set_automation_allowed(context(), TRUE);
  // Fires when a WebDriver session starts; it names the application and version for the driver.
  g_signal_connect(context(), "automation-started",
                   as_callback(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                     auto* shell = static_cast<GtkShell*>(self);
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, shell->setup_.application_name.c_str());
                     guint64 parts[3] = {0, 0, 0};
                     std::string_view version = shell->setup_.version;
                     // Parses up to three dot-separated numbers; "2.15.3" gives 2, 15, 3, "2.15"
                     // gives 2, 15, 0, and "2.x" stops after the 2, giving 2, 0, 0.
                     for (auto& part : parts) {
                       auto [end, ec] = std::from_chars(version.data(), version.data() + version.size(), part);
                       if (ec != std::errc{}) break;
                       version.remove_prefix(static_cast<std::size_t>(end - version.data()));
                       if (!version.empty() && version.front() == '.') version.remove_prefix(1);
                     }
                     webkit_application_info_set_version(info, parts[0], parts[1], parts[2]);
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     // The driver drives our one view; it never gets a second window.
                     g_signal_connect(session, "create-web-view",
                                      as_callback(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                                        // Every request for a new view returns the existing one.
                                        return static_cast<GtkShell*>(self)->window_.view;
                                      }),
                                      self);
                   }),
                   this);
}

// The view's network process checks certificates against the system's roots only: accept the one
// the trusted host presents once it has been verified against the given CA. A host that cannot be
// reached yet is asked again, waiting longer each time.
void GtkShell::trust_host_certificate(guint retry_seconds) {
  const TrustedHost& trusted = setup_.trusted_host;
  fetch_host_certificate(trusted.host, trusted.port, trusted.ca_pem,
                         [this, retry_seconds](Result<TlsCertificatePtr> certificate) {
                           // Once verified, the certificate is allowed for the host name in
                           // WebKit's context.
                           if (certificate) {
                             webkit_web_context_allow_tls_certificate_for_host(
                                 context(), certificate->get(), setup_.trusted_host.host.c_str());
                             return;
                           }
                           // The next attempt waits retry_seconds, then runs with double that,
                           // capped: starting at 1, the waits go 1, 2, 4, 8, 16, then 30 for every
                           // later attempt.
                           auto* retry = std::make_unique<TrustRetry>(TrustRetry{this, retry_seconds}).release();
                           g_timeout_add_seconds_full(
                               G_PRIORITY_DEFAULT, retry_seconds,
                               [](gpointer data) -> gboolean {
                                 const auto* retry = static_cast<TrustRetry*>(data);
                                 retry->shell->trust_host_certificate(
                                     std::min(retry->waited_seconds * 2, kLongestTrustRetrySeconds));
                                 return G_SOURCE_REMOVE;
                               },
                               retry, [](gpointer data) { std::unique_ptr<TrustRetry>(static_cast<TrustRetry*>(data)); });
                         });
}

GtkWidget* GtkShell::create_view() {
  GPtr<WebKitUserContentManager> manager(webkit_user_content_manager_new());
  register_bridge(manager.get());
  // Automation must be set at construction, so the view is built with g_object_new and its
  // properties rather than a plain constructor.
  WebKitSettings* settings = webkit_settings_new();
  // A data-entry page needs no GPU compositing; this saves tens of megabytes per process tree.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  gboolean automated = setup_.automation == Automation::On;
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context(), "user-content-manager",
                                            manager.get(), "settings", settings, "is-controlled-by-automation",
                                            automated, nullptr));
  g_object_unref(settings);
  if (setup_.on_first_page_loaded) {
    // The handler id is kept so the callback can disconnect itself: on_first_page_loaded runs
    // once, on the first finished load.
    first_load_handler_ = g_signal_connect(
        view, "load-changed", as_callback(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
          // Only the finished event counts; started, redirected and committed events are ignored.
          if (event != WEBKIT_LOAD_FINISHED) return;
          auto* shell = static_cast<GtkShell*>(self);
          g_signal_handler_disconnect(view, shell->first_load_handler_);
          shell->setup_.on_first_page_loaded();
        }),
        this);
  }
  g_signal_connect(view, "permission-request", G_CALLBACK(&GtkShell::on_permission_request), this);
  g_signal_connect(view, "show-notification", G_CALLBACK(&GtkShell::on_show_notification), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), this);
  // window.open() and target=_blank navigation never create a second window.
  g_signal_connect(view, "create", as_callback(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
  if (automated) {
    // The driver closes its browsing context when the session ends: end the process then.
    g_signal_connect(view, "close", as_callback(+[](WebKitWebView*, gpointer self) {
                       // Exit code 0 because the driver ending its session is the normal end of an
                       // automated run.
                       static_cast<GtkShell*>(self)->quit(0);
                     }),
                     this);
  }
  return view;
}

void GtkShell::build_window(GtkWidget* view) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), setup_.window.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), setup_.window.width, setup_.window.height);
  GdkGeometry hints{};
  hints.min_width = setup_.window.min_width;
  hints.min_height = setup_.window.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  GList* icons = icon_pixbufs(setup_.icon);
  // Set as the default too, so other toplevel windows such as dialogs get the icon.
  gtk_window_set_default_icon_list(icons);
  gtk_window_set_icon_list(GTK_WINDOW(window), icons);
  // The list and its references are released once GTK has been given the icons.
  g_list_free_full(icons, g_object_unref);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "delete-event", G_CALLBACK(&GtkShell::on_delete), this);
  // Clears both pointers, so every GtkMainWindow method fails and window() returns null once the
  // window has been destroyed.
  g_signal_connect(window, "destroy", as_callback(+[](GtkWidget*, gpointer self) {
                     auto* shell = static_cast<GtkShell*>(self);
                     shell->window_.widget = nullptr;
                     shell->window_.view = nullptr;
                   }),
                   this);
  window_.widget = window;
  window_.view = WEBKIT_WEB_VIEW(view);
}

Result<void> GtkShell::start() {
  // Must come first: every later step needs an open display and an initialized toolkit.
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  // An empty icon list fails start before any web context exists.
  if (setup_.icon.empty()) return fail("App icon missing");
  context_.reset(webkit_web_context_new());
  apply_languages();
  register_scheme();
  // The parent-window getter returns null once the window is gone; automated runs save to the
  // downloads folder instead of asking the user.
  handle_downloads(context(),
                   setup_.automation == Automation::On ? DownloadTarget::DownloadsFolder : DownloadTarget::AskUser,
                   [this] { return window_.widget ? GTK_WINDOW(window_.widget) : nullptr; });
  if (setup_.automation == Automation::On) enable_automation();
  // Certificate trust starts before the view loads, with a first retry wait of one second.
  if (!setup_.trusted_host.ca_pem.empty()) trust_host_certificate(1);
  build_window(create_view());
  // A leading slash is dropped so it does not double the prefix's slash: "/a/b" and "a/b" both
  // load page_prefix_ + "a/b".
  std::string start = page_prefix_ + (setup_.start_path.starts_with('/') ? setup_.start_path.substr(1) : setup_.start_path);
  webkit_web_view_load_uri(window_.view, start.c_str());
  // show_all is needed because the view is added to the window without being shown itself.
  gtk_widget_show_all(window_.widget);
  return {};
}

}  // namespace

std::unique_ptr<Shell> make_gtk_shell(ShellSetup setup) { return std::make_unique<GtkShell>(std::move(setup)); }

}  // namespace kcrm::platform
