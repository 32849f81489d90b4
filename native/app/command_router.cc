/*
 * Decides which handler answers a page's command. route first rejects pages whose origin is not
 * Own. It then tries the dispatcher's own commands, then the unchecked hooks, and only then the
 * plugin table, which is reached only after the permission check. The constructor fills that table
 * with notification, opener and window handlers. Each branch of route either calls reply once or
 * passes the reply on to the dispatcher.
 */
#include "app/command_router.h"

#include "tray/activation.h"

namespace kcrm::app {
namespace {

using nlohmann::json;
using platform::InvokeResult;

constexpr std::string_view kOpenUrl = "plugin:opener|open_url";

std::string refused(std::string_view name) { return "command " + std::string(name) + " not allowed"; }

// The address of an opener command; the permission set checks it against the opener scope.
Result<std::string> opener_url(const json& args) {
  auto url = args.is_object() ? args.find("url") : args.end();
  if (!args.is_object() || url == args.end() || !url->is_string()) return fail("open_url: url must be a string");
  return url->get<std::string>();
}

// Tolerates both shapes the page sends: {options: {title, body}} and {title, body}.
Result<platform::Toast> toast_from(const json& args) {
  const json* options = &args;
  if (args.is_object()) {
    // A nested options member wins over the top level; if the chosen value is not an object the
    // call fails.
    if (auto nested = args.find("options"); nested != args.end()) options = &*nested;
  }
  if (!options->is_object()) return fail("notify: options must be an object");
  auto title = options->find("title");
  if (title == options->end() || !title->is_string()) return fail("notify: title must be a string");
  platform::Toast toast{title->get<std::string>(), ""};
  // A missing or null body leaves the body empty.
  if (auto body = options->find("body"); body != options->end() && !body->is_null()) {
    if (!body->is_string()) return fail("notify: body must be a string");
    toast.body = body->get<std::string>();
  }
  return toast;
}

using WindowStep = Result<void> (platform::Window::*)();

PluginCommand window_command(platform::Shell& shell, WindowStep step) {
  // The label argument picks the window and defaults to the main one; a non-string label is
  // ignored rather than refused.
  return [&shell, step](const json& args) -> InvokeResult {
    std::string label(tray::kMainWindow);
    if (args.is_object()) {
      if (auto given = args.find("label"); given != args.end() && given->is_string()) label = given->get<std::string>();
    }
    platform::Window* window = shell.window(label);
    if (!window) return fail("window not found: " + label);
    // step is a member pointer, so show, unminimize and set_focus share this lookup and error
    // handling.
    if (auto done = (window->*step)(); !done) return fail(done.error());
    return platform::PageValue(nullptr);
  };
}

}  // namespace

CommandRouter::CommandRouter(CommandDispatcher& own, PluginPermission permission, PluginFacilities facilities)
    : own_(own), permission_(std::move(permission)) {
  // The handlers below capture these by reference, so the objects they name must stay alive as
  // long as the router.
  platform::Notifier& notifier = facilities.notifier;
  platform::Opener& opener = facilities.opener;

  // Desktop notifications need no per-application grant here: the answer is always "granted".
  plugins_["plugin:notification|is_permission_granted"] = [](const json&) -> InvokeResult { return platform::PageValue(true); };
  plugins_["plugin:notification|request_permission"] = [](const json&) -> InvokeResult { return platform::PageValue("granted"); };
  plugins_["plugin:notification|notify"] = [&notifier](const json& args) -> InvokeResult {
    auto toast = toast_from(args);
    if (!toast) return fail(toast.error());
    notifier.show(std::move(*toast));
    return platform::PageValue(nullptr);
  };
  // Toasts are fire-and-forget: nothing stays pending or active, and there are no channels.
  for (const char* query : {"plugin:notification|get_active", "plugin:notification|get_pending",
                            "plugin:notification|list_channels"}) {
    plugins_[query] = [](const json&) -> InvokeResult { return platform::PageValue::array(); };
  }
  plugins_[std::string(kOpenUrl)] = [&opener](const json& args) -> InvokeResult {
    // at cannot throw for calls through route, which has already checked that url is a string
    // before the permission check.
    if (auto opened = opener.open_url(args.at("url").get<std::string>()); !opened) return fail(opened.error());
    return platform::PageValue(nullptr);
  };
  plugins_["plugin:window|show"] = window_command(facilities.shell, &platform::Window::show);
  plugins_["plugin:window|unminimize"] = window_command(facilities.shell, &platform::Window::unminimize);
  plugins_["plugin:window|set_focus"] = window_command(facilities.shell, &platform::Window::set_focus);
}

void CommandRouter::add_unchecked_command(std::string name, PluginCommand command) {
  unchecked_[std::move(name)] = std::move(command);
}

void CommandRouter::route(std::string_view name, const json& args, platform::PageOrigin origin,
                          platform::InvokeReply reply) {
  if (origin != platform::PageOrigin::Own) {
    reply(fail("command " + std::string(name) + " is not available to this page"));
    return;
  }
  if (CommandDispatcher::is_own_command(name)) {
    own_.dispatch(name, args, std::move(reply));
    return;
  }
  // Unchecked hooks come before the permission check, so they answer whatever the permission would
  // allow.
  if (auto hook = unchecked_.find(name); hook != unchecked_.end()) {
    reply(hook->second(args));
    return;
  }
  auto plugin = plugins_.find(name);
  // url stays empty for every command but open_url, and is passed to the permission in that state.
  std::string url;
  if (name == kOpenUrl) {
    auto given = opener_url(args);
    if (!given) {
      reply(fail(given.error()));
      return;
    }
    url = std::move(*given);
  }
  // The permission is checked before the table lookup, so a refused name gets "not allowed" even
  // when this host has no such command. A permission that tests false as a whole refuses every
  // plugin command.
  if (!permission_ || !permission_(name, url)) {
    reply(fail(name == kOpenUrl ? "open_url: " + url + " is outside the opener scope" : refused(name)));
    return;
  }
  if (plugin == plugins_.end()) {
    reply(fail("command " + std::string(name) + " is not supported by this host"));
    return;
  }
  reply(plugin->second(args));
}

}  // namespace kcrm::app
