// kalderovin-crm: builds the application context, guards the single instance, assembles the
// shell (window `main`, asset protocol, invoke bridge), the tray and the commands, and runs the
// event loop until the tray's quit item.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_icon.h"
#include "app/command_line.h"
#include "app/command_router.h"
#include "app/automation_hooks.h"
#include "app/desktop_host.h"
#include "app/host_services.h"
#include "app/page_scripts.h"
#include "app/start_marks.h"
#include "app/startup_thread.h"
#include "config/app_context.h"
#include "config/build_constants.h"
#include "config/origin_host.h"
#include "config/permissions.h"
#include "platform/linux/status_notifier_tray.h"
#include "platform/platform_name.h"
#include "platform/linux/gio_opener.h"
#include "platform/linux/gtk_shell.h"
#include "platform/linux/heap_settings.h"
#include "platform/linux/libnotify_notifier.h"
#include "platform/linux/single_instance_unix.h"
#include "tray/activation.h"
#include "tray/tray_menu.h"

namespace {

using namespace kcrm;

constexpr int kPanicExitCode = 101;
constexpr std::string_view kScheme = "kalderovin";
// The page's language: its texts are Russian, and so are its date, time and number fields.
constexpr std::string_view kPageLanguage = "ru-RU";
constexpr auto kToastTimeLimit = std::chrono::seconds(5);

[[noreturn]] void die(const std::string& message) {
  std::cerr << message << '\n';
  std::exit(kPanicExitCode);
}

config::AppContext build_context() {
  constexpr std::string_view kNoThread = "unable to create thread with 8MiB stack";
  auto built = app::build_context_on_startup_thread();
  if (!built) {
    die(built.error() == kNoThread ? built.error()
                                   : "the application context failed during creation: " + built.error());
  }
  return std::move(built.value());
}

app::AutomationOption automation_option() {
  return config::build::kAutomation == config::build::Automation::Enabled ? app::AutomationOption::Known
                                                                          : app::AutomationOption::Unknown;
}

// --help, --version and refused arguments end the start here, before any window or instance lock.
app::LaunchOptions read_command_line(const std::vector<std::string>& args) {
  const auto& identity = config::identity();
  std::vector<std::string> options(args.begin() + (args.empty() ? 0 : 1), args.end());
  auto parsed = app::parse_command_line(options, automation_option());
  if (!parsed) {
    std::cerr << "kalderovin-crm: " << parsed.error() << "\nTry 'kalderovin-crm --help'.\n";
    std::exit(app::kUsageExitCode);
  }
  if (parsed->action == app::LaunchAction::ShowHelp) {
    std::cout << app::usage_text("kalderovin-crm", identity.product_name, automation_option());
    std::exit(0);
  }
  if (parsed->action == app::LaunchAction::ShowVersion) {
    std::cout << identity.product_name << ' ' << identity.version_text << '\n';
    std::exit(0);
  }
  return *parsed;
}

// Dev builds carry their development CA: the page's own connections to the CRM API (its realtime
// channel) trust it for that host too. Release builds carry none and trust the system's roots only.
platform::TrustedHost trusted_crm_api_host(const config::NetworkSettings& network) {
  if (network.extra_ca_pem.empty()) return {};
  auto origin = config::origin_host(network.crm_api_origin);
  if (!origin) return {};
  return {origin->host, origin->port, network.extra_ca_pem};
}

std::string working_dir() {
  std::vector<char> buffer(4096);
  return ::getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
#ifndef __SANITIZE_ADDRESS__
  // Before any thread or child process starts. Sanitizer builds leave the allocators as they are.
  (void)platform::apply_heap_settings();
#endif
  app::StartMarks start_marks{.main_entered_ms = app::ms_since_process_start(), .first_page_loaded_ms = {}};
  std::vector<std::string> args(argv, argv + argc);
  const app::LaunchOptions launch = read_command_line(args);
  config::AppContext context = build_context();

  auto runtime_dir = platform::UnixSingleInstance::runtime_dir();
  if (!runtime_dir) die("Failed to start КАЛДЕРОВИН CRM: " + runtime_dir.error());
  platform::UnixSingleInstance instance(*runtime_dir, std::string(context.identity.identifier));

  // Plugin 3, the opener: also where clicked web links go instead of navigating the window.
  auto opener = platform::make_gio_opener();

  platform::ShellSetup setup;
  setup.application_name = std::string(context.identity.product_name);
  setup.version = std::string(context.identity.version_text);
  setup.window = {std::string(context.window.label), std::string(context.window.title), context.window.width,
                 context.window.height, context.window.min_width, context.window.min_height};
  setup.scheme = std::string(kScheme);
  setup.start_path = "/" + std::string(context.window.content);
  setup.assets = [&context](std::string_view path) -> std::optional<platform::WebAsset> {
    auto asset = context.assets.serve(path);
    if (!asset) return std::nullopt;
    return platform::WebAsset{std::move(asset->body), std::move(asset->media_type)};
  };
  auto icon = app::app_icon();
  setup.icon.assign(icon.begin(), icon.end());
  setup.bridge_key = app::make_bridge_key();
  if (setup.bridge_key.empty()) die("Failed to start КАЛДЕРОВИН CRM: no random source for the bridge key");
  setup.user_script = app::page_user_script({.crm_api_origin = context.network.crm_api_origin,
                                             .web_crm_origin = context.network.web_crm_origin,
                                             .site_origin = context.network.site_origin,
                                             .platform = std::string(platform::platform_name()),
                                             .bridge_key = setup.bridge_key});
  setup.open_externally = [&opener](const std::string& url) { (void)opener->open_url(url); };
  setup.languages = {std::string(kPageLanguage)};
  setup.automation = launch.automation ? platform::Automation::On : platform::Automation::Off;
  setup.on_first_page_loaded = [&start_marks] { start_marks.first_page_loaded_ms = app::ms_since_process_start(); };
  setup.trusted_host = trusted_crm_api_host(context.network);
  const platform::Automation automation = setup.automation;
  const std::string product_name = setup.application_name;
  auto shell = platform::make_gtk_shell(std::move(setup));

  // Plugin 1: the single instance. A later launch hands over and ends here.
  auto role = instance.acquire({args, working_dir()}, [&shell](platform::HandOver) {
    shell->post([&shell] { tray::activate(*shell); });
  });
  if (!role) die("Failed to start КАЛДЕРОВИН CRM: " + role.error());
  if (*role == platform::InstanceRole::Secondary) return 0;

  // Plugin 2: toasts.
  std::string icon_dir = *runtime_dir + "/" + std::string(context.identity.identifier) + ".icons";
  auto notifier = platform::make_libnotify_notifier(product_name, icon_dir + "/kalderovin-tray-icon.png",
                                                    kToastTimeLimit);
  auto tray_icon = platform::make_status_notifier_tray(icon_dir);

  // The invoke handler with the own commands and the permission-checked plugin commands.
  app::DesktopHost host(*shell, args);
  app::HostServices services(context, host);
  std::string label(context.window.label);
  app::CommandRouter router(
      services.dispatcher(),
      [label](std::string_view command, std::string_view url) {
        return config::check_command(label, command, url) == config::Permission::Allowed;
      },
      {*shell, *notifier, *opener});
  shell->set_invoke_handler([&router](std::string_view command, const nlohmann::json& arguments,
                                      platform::PageOrigin origin, platform::InvokeReply reply) {
    router.route(command, arguments, origin, std::move(reply));
  });
  shell->set_toast_handler([&notifier](platform::Toast toast) { notifier->show(std::move(toast)); });
  // The window-event listener: close-to-tray, or quit where no tray host could bring the window back.
  shell->set_close_handler([&shell, &tray_icon](platform::Window& window) {
    return tray::close_main_window(*shell, window, tray_icon->host());
  });

  if (auto started = shell->start(); !started) die("Failed to start КАЛДЕРОВИН CRM: " + started.error());

  // The setup step: the tray icon and its menu.
  tray::TrayActions tray_actions(*shell);
  auto tray_setup = tray::tray_setup(context.identity.product_name, icon);
  if (!tray_setup) die("Failed to start КАЛДЕРОВИН CRM: " + tray_setup.error());
  if (auto created = tray_icon->create(*tray_setup, tray_actions.handlers()); !created) {
    die("Failed to start КАЛДЕРОВИН CRM: " + created.error());
  }
  host.set_tray(tray_icon.get());
  if (automation == platform::Automation::On) {
    app::add_automation_hooks(router, *shell, *tray_icon, start_marks);
  }

  // Quit, restart and an update's exit hide the window at once; then, in this order: the window
  // goes, the calls in flight are aborted, the tray icon goes, and only then the lock is dropped
  // (a new instance started before that would hand over to this one and end).
  int code = shell->run();
  shell->close_window();
  services.abort_calls();
  tray_icon.reset();
  instance.release();
  if (host.restart_requested()) host.start_again();
  return code;
}
