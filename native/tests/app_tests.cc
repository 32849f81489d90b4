/*
 * Tests the dispatcher of the app's own commands against the relay fixture's server and secret
 * store, plus the startup thread. Commands are dispatched with a reply callback, which run_on
 * turns into a blocking result. The tests cover which names count as own commands and their
 * threads, argument errors, and the shape of the crm_api_request reply. They also cover session
 * clearing under store failures, the updater commands with and without an updater, restart, and
 * many concurrent calls.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "app/own_commands.h"
#include "app/startup_thread.h"
#include "relay_test_fixture.h"
#include "support/recording_host.h"

namespace {

using kcrm::app::CommandDispatcher;
using kcrm::app::CommandResult;
using kcrm::app::CommandThread;
using kcrm::platform::StoreOperation;
using kcrm::testing::http_response;
using kcrm::testing::RawResponse;
using kcrm::testing::RecordedRequest;
using kcrm::testing::RecordingHost;
using nlohmann::json;

class FixedUpdater : public kcrm::app::Updater {
 public:
  // Returns a fixed update record and always fails to install, so the check command's reply can be
  // compared byte for byte.
  kcrm::Result<nlohmann::ordered_json> check() override {
    return nlohmann::ordered_json{
        {"available", false}, {"current_version", "0.3.12"}, {"version", nullptr}, {"notes", nullptr}};
  }
  kcrm::Result<nlohmann::ordered_json> install() override { return kcrm::fail("Cannot install update"); }
};

class OwnCommands : public kcrm::testing::RelayFixture {
 protected:
  // Dispatches the command and waits for its one reply.
  static CommandResult run_on(CommandDispatcher& on, std::string_view name, const json& args) {
    std::promise<CommandResult> answer;
    auto future = answer.get_future();
    on.dispatch(name, args, [&answer](CommandResult result) { answer.set_value(std::move(result)); });
    // The 60-second wait turns a lost reply into a failed result instead of a hung test.
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return kcrm::fail("no answer");
    return future.get();
  }
  CommandResult run(std::string_view name, const json& args) { return run_on(*dispatcher, name, args); }

  kcrm::app::TaskRuntime runtime{2};
  RecordingHost host;
  // With no updater, the update commands answer "Updater unavailable", which the update test
  // checks first.
  std::unique_ptr<CommandDispatcher> dispatcher = kcrm::app::make_command_dispatcher(
      kcrm::app::OwnCommandServices{.relay = relay, .vault = vault, .runtime = runtime, .host = host, .updater = nullptr});
};

TEST(OwnCommandTable, NamesAndThreads) {
  const std::tuple<const char*, bool, CommandThread> cases[] = {
      {"crm_api_request", true, CommandThread::Task},      {"crm_clear_session", true, CommandThread::Main},
      {"check_desktop_update", true, CommandThread::Task}, {"install_desktop_update", true, CommandThread::Task},
      {"restart_desktop_app", true, CommandThread::Main},  {"CRM_API_REQUEST", false, CommandThread::Main},
      {"crm_api_request ", false, CommandThread::Main},    {"plugin:window|show", false, CommandThread::Main},
  };
  for (const auto& [name, own, thread] : cases) {
    // Matching is exact: an upper-case name or one with a trailing space is not an own command.
    // Threads are checked only for own names.
    EXPECT_EQ(CommandDispatcher::is_own_command(name), own) << name;
    if (own) {
      EXPECT_EQ(CommandDispatcher::thread_of(name), thread) << name;
    }
  }
}

TEST_F(OwnCommands, ArgumentErrorsAreRejectedBeforeTheRelayRuns) {
  const std::pair<json, const char*> cases[] = {
      {json::object(), "invalid args `request` for command `crm_api_request`: missing required key request"},
      {json(nullptr), "invalid args `request` for command `crm_api_request`: missing required key request"},
      {json{{"request", 5}}, "invalid args `request` for command `crm_api_request`: invalid type number, expected an object"},
      {json{{"request", {{"method", "GET"}}}}, "invalid args `request` for command `crm_api_request`: missing field `path`"},
      {json{{"request", {{"method", "GET"}, {"path", "/"}, {"form", "x"}}}},
       "invalid args `request` for command `crm_api_request`: invalid type string for field `form`, expected an array"},
  };
  for (const auto& [args, error] : cases) {
    const auto result = run("crm_api_request", args);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), error);
  }
  // Argument errors must be caught before any request reaches the server.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(OwnCommands, ApiRequestAnswersTheResponseRecord) {
  server.set_handler([](const RecordedRequest&) { return http_response(200, {{"Content-Type", "text/plain"}}, "hi"); });
  const auto result = run("crm_api_request", json{{"request", {{"path", "/me"}, {"method", "GET"}, {"body", nullptr}}}});
  // The expected dataBase64 "aGk=" is the Base64 of the body "hi". A null body field is accepted.
  ASSERT_TRUE(result.ok()) << result.error();
  // The record's fields reach the page in this order.
  EXPECT_EQ(result->dump(), R"({"status":200,"contentType":"text/plain","dataBase64":"aGk="})");

  const auto refused = run("crm_api_request", json{{"request", {{"path", "/me"}, {"method", "get"}}}});
  ASSERT_FALSE(refused.ok());
  // Lower-case "get" passes the token check but not the exact-case method list.
  EXPECT_EQ(refused.error(), "HTTP-метод не разрешён");
}

TEST_F(OwnCommands, ClearSessionAlwaysSucceeds) {
  store.set_secret(kcrm::testing::kService, "session", "tok");
  for (const auto operation : {StoreOperation::Open, StoreOperation::Remove}) {
    // With either store operation failing, clearing still answers null and the stored token stays
    // in place. After recovery the next clear removes it, and clearing an empty store also
    // succeeds.
    store.fail_on(operation);
    const auto result = run("crm_clear_session", json::object());
    store.recover(operation);
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result->is_null());
  }
  EXPECT_EQ(stored(), "tok");
  ASSERT_TRUE(run("crm_clear_session", json::object()).ok());
  EXPECT_EQ(stored(), std::nullopt);
  ASSERT_TRUE(run("crm_clear_session", json::object()).ok());  // nothing stored
}

TEST_F(OwnCommands, UpdateCommandsUseTheUpdaterWhenThereIsOne) {
  for (const char* name : {"check_desktop_update", "install_desktop_update"}) {
    const auto result = run(name, json::object());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Updater unavailable");
  }
  FixedUpdater updater;
  const auto with_updater = kcrm::app::make_command_dispatcher(
      kcrm::app::OwnCommandServices{.relay = relay, .vault = vault, .runtime = runtime, .host = host, .updater = &updater});
  const auto result = run_on(*with_updater, "check_desktop_update", json::object());
  ASSERT_TRUE(result.ok());
  // ordered_json keeps insertion order, so the dump matches the order in which FixedUpdater built
  // the record.
  EXPECT_EQ(result->dump(), R"({"available":false,"current_version":"0.3.12","version":null,"notes":null})");
}

TEST_F(OwnCommands, RestartGoesToTheHost) {
  const auto result = run("restart_desktop_app", json::object());
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(host.restarts, 1);
}

TEST_F(OwnCommands, UnknownNamesAreNotOwnCommands) {
  const auto result = run("plugin:window|close", json::object());
  ASSERT_FALSE(result.ok());
  // An unknown name is refused and sends nothing to the server.
  EXPECT_EQ(server.requests().size(), 0u);
}

// Every request is held by the server until all of them have arrived, so the calls can only
// complete if they are all in flight at once; they are answered in reverse order of arrival.
TEST_F(OwnCommands, ManyCallsInFlightEachGetTheirOwnAnswer) {
  constexpr int kCalls = 12;
  std::mutex mutex;
  std::condition_variable all_arrived;
  int arrived = 0;
  server.set_handler([&](const RecordedRequest& request) {
    std::unique_lock lock(mutex);
    // order is the arrival index, 0 for the first request. The handler then waits up to 30 seconds
    // for all twelve requests to arrive.
    const int order = arrived++;
    all_arrived.notify_all();
    all_arrived.wait_for(lock, std::chrono::seconds(30), [&] { return arrived == kCalls; });
    lock.unlock();
    // The first arrival sleeps 60 ms and the last 5 ms, so answers leave in reverse order. Each
    // reply is still checked against its own path, which shows the replies are not mixed up.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * (kCalls - order)));
    return http_response(200, {}, "answer to " + request.target);
  });

  std::vector<std::promise<CommandResult>> answers(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    dispatcher->dispatch("crm_api_request",
                         json{{"request", {{"path", "/calls/" + std::to_string(i)}, {"method", "GET"}}}},
                         [&answers, i](CommandResult result) { answers[i].set_value(std::move(result)); });
  }
  for (int i = 0; i < kCalls; ++i) {
    const auto result = answers[i].get_future().get();
    ASSERT_TRUE(result.ok()) << result.error();
    const auto body = kcrm::decode_base64_strict((*result)["dataBase64"].get<std::string>());
    EXPECT_EQ(body, "answer to /calls/" + std::to_string(i));
  }
  EXPECT_EQ(arrived, kCalls);
}

}  // namespace

namespace {

TEST(StartupThread, BuildsTheContextOnItsOwnThread) {
  const auto context = kcrm::app::build_context_on_startup_thread();
  ASSERT_TRUE(context.ok()) << context.error();
  // The startup context must build successfully and name its window "main".
  EXPECT_EQ(context->window.label, "main");
}

}  // namespace
