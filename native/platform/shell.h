#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/window.h"

namespace kcrm::platform {

// One decompressed file of the embedded web UI.
struct WebAsset {
  std::string body;
  std::string media_type;
};

// Resolves a request path (such as "/assets/app.js") to the asset to serve, fallbacks included.
using AssetLookup = std::function<std::optional<WebAsset>(std::string_view path)>;

// One square image of the application icon, 8-bit RGBA rows without padding.
struct IconImage {
  int size = 0;
  std::span<const std::uint8_t> rgba;
};

struct WindowSpec {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

enum class Automation { Off, On };

// A host whose certificate the web view accepts when it chains to `ca_pem`: the development CA of
// dev builds, which the view's own trust (the system's roots) does not hold. Empty `ca_pem`: the
// view trusts the system's roots only.
struct TrustedHost {
  std::string host;
  std::uint16_t port = 443;
  std::string ca_pem;
};

struct ShellSetup {
  std::string application_name;
  std::string version;
  WindowSpec window;
  // The in-process scheme; the page is served as <scheme>://localhost<path>.
  std::string scheme;
  std::string start_path;
  AssetLookup assets;
  std::vector<IconImage> icon;
  // Injected into the top frame of the own page before any page script.
  std::string user_script;
  // Carried by the user script's invokes; a message without it is not from the own page.
  std::string bridge_key;
  // Receives the http, https, mailto and tel links clicked in the page (the view never leaves
  // the app's scheme).
  std::function<void(const std::string& url)> open_externally;
  Automation automation = Automation::Off;
  // Languages of the browser view, most wanted first ("ru-RU"): Accept-Language, navigator.language,
  // the formats of date, time and number fields and the spell-checking dictionaries, whatever the
  // machine's own locale.
  std::vector<std::string> languages;
  // Called on the event loop when the first page has finished loading (once).
  std::function<void()> on_first_page_loaded;
  TrustedHost trusted_host;
};

// Where the invoking page came from.
enum class PageOrigin { Own, Foreign };

// A value handed to the page: object members keep the order they were set in.
using PageValue = nlohmann::ordered_json;
// The answer to one invoke: a page value, or the rejection text the page receives as an Error.
using InvokeResult = Result<PageValue>;
// Safe to call from any thread, exactly once.
using InvokeReply = std::function<void(InvokeResult)>;
using InvokeHandler =
    std::function<void(std::string_view command, const nlohmann::json& args, PageOrigin origin, InvokeReply reply)>;

enum class CloseDecision { Close, Keep };
using CloseHandler = std::function<CloseDecision(Window& window)>;

// A toast raised by the page's notification interface.
struct Toast {
  std::string title;
  std::string body;
};
using ToastHandler = std::function<void(Toast)>;

// The desktop shell: one main window with its web view, the asset protocol, the invoke bridge and
// the event loop. Construction does not touch the toolkit; start() builds the window.
class Shell {
 public:
  virtual ~Shell() = default;

  virtual void set_invoke_handler(InvokeHandler handler) = 0;
  virtual void set_close_handler(CloseHandler handler) = 0;
  virtual void set_toast_handler(ToastHandler handler) = 0;

  // Creates the window and loads the start page; the window is shown at once.
  virtual Result<void> start() = 0;
  // The window with this label, or nullptr when it does not exist.
  virtual Window* window(std::string_view label) = 0;
  // Runs the event loop on the calling thread until quit(); returns the exit code.
  virtual int run() = 0;
  // Hides the window at once and ends the event loop.
  virtual void quit(int exit_code) = 0;
  // Destroys the window and its view, and waits until the display has seen it go.
  virtual void close_window() = 0;
  // Runs the task on the event loop's thread; callable from any thread.
  virtual void post(std::function<void()> task) = 0;
};

}  // namespace kcrm::platform
