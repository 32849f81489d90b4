/*
 * Runs the host's own commands. kOwnCommands lists each name with the thread it runs on, and the
 * static is_own_command and thread_of search that list. OwnCommandDispatcher::dispatch then
 * compares the name again. It either acts and replies before returning, or spawns a task on
 * services_.runtime that replies from the worker thread. An unknown name gets a "not found" reply.
 */
#include <array>

#include "app/own_commands.h"

namespace kcrm::app {

namespace {

constexpr std::string_view kApiRequest = "crm_api_request";
constexpr std::string_view kClearSession = "crm_clear_session";
constexpr std::string_view kCheckUpdate = "check_desktop_update";
constexpr std::string_view kInstallUpdate = "install_desktop_update";
constexpr std::string_view kRestart = "restart_desktop_app";

struct OwnCommand {
  std::string_view name;
  CommandThread thread;
};

// A name added here must also get a branch in dispatch, or it is routed to the dispatcher and
// answered "not found".
constexpr std::array<OwnCommand, 5> kOwnCommands{{
    {kApiRequest, CommandThread::Task},
    {kClearSession, CommandThread::Main},
    {kCheckUpdate, CommandThread::Task},
    {kInstallUpdate, CommandThread::Task},
    {kRestart, CommandThread::Main},
}};

const OwnCommand* find_own(std::string_view name) {
  for (const OwnCommand& command : kOwnCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

class OwnCommandDispatcher : public CommandDispatcher {
 public:
  explicit OwnCommandDispatcher(OwnCommandServices services) : services_(services) {}

  void dispatch(std::string_view name, const nlohmann::json& args, CommandReply reply) override {
    if (name == kApiRequest) return api_request(args, std::move(reply));
    if (name == kClearSession) {
      services_.vault.clear();
      return reply(nlohmann::ordered_json(nullptr));
    }
    if (name == kCheckUpdate) return update_task(&Updater::check, std::move(reply));
    if (name == kInstallUpdate) return update_task(&Updater::install, std::move(reply));
    if (name == kRestart) {
      services_.host.restart();
      return reply(nlohmann::ordered_json(nullptr));
    }
    reply(fail("command " + std::string(name) + " not found"));
  }

 private:
  void api_request(const nlohmann::json& args, CommandReply reply) {
    // find is called only on an object; a missing request key or a parse error becomes an
    // argument_error text before anything is spawned.
    const auto request_arg = args.is_object() ? args.find("request") : args.end();
    if (!args.is_object() || request_arg == args.end()) {
      return reply(fail(argument_error(kApiRequest, "request", "missing required key request")));
    }
    auto request = relay::parse_api_request(*request_arg);
    if (!request) return reply(fail(argument_error(kApiRequest, "request", request.error())));
    services_.runtime.spawn(
        [relay = &services_.relay, request = std::move(*request), reply = std::move(reply)]() mutable {
          auto response = relay->handle(request);
          if (!response) return reply(fail(response.error()));
          reply(relay::to_json(std::move(*response)));
        });
  }

  void update_task(CommandResult (Updater::*operation)(), CommandReply reply) {
    Updater* updater = services_.updater;
    services_.runtime.spawn([updater, operation, reply = std::move(reply)] {
      // The missing-updater check runs inside the task, so even that failure is answered from the
      // worker thread.
      if (!updater) return reply(fail(std::string(kUpdaterUnavailable)));
      reply((updater->*operation)());
    });
  }

  OwnCommandServices services_;
};

}  // namespace

bool CommandDispatcher::is_own_command(std::string_view name) { return find_own(name) != nullptr; }

CommandThread CommandDispatcher::thread_of(std::string_view name) {
  const OwnCommand* command = find_own(name);
  // Names not in the table default to Main.
  return command ? command->thread : CommandThread::Main;
}

// For example, ("crm_api_request", "request", "missing required key request") gives "invalid args
// `request` for command `crm_api_request`: missing required key request".
std::string argument_error(std::string_view command, std::string_view key, std::string_view detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(detail);
}

std::unique_ptr<CommandDispatcher> make_command_dispatcher(OwnCommandServices services) {
  return std::make_unique<OwnCommandDispatcher>(services);
}

}  // namespace kcrm::app
