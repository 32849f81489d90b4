/*
 * Keeps one PostgreSQL LISTEN running on a thread and connection of its own, owned by
 * NotificationListener through Worker. run() polls the socket together with a self-pipe, hands
 * each payload to deliver_, and after a lost connection reconnects with growing delays before
 * calling resync_. The destructor writes to the pipe and joins the thread.
 */
#include "store/pg_notify.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include "store/pg_backend.h"

namespace crmapi::store {

namespace {

constexpr std::chrono::milliseconds kFirstRetry{200};
constexpr std::chrono::milliseconds kLongestRetry{5000};

struct ConnectionCloser {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
using PgConnectionPtr = std::unique_ptr<PGconn, ConnectionCloser>;

}  // namespace

class NotificationListener::Worker {
 public:
  Worker(std::string conninfo, std::string channel, Deliver deliver, Resync resync)
      : conninfo_(std::move(conninfo)), channel_(std::move(channel)), deliver_(std::move(deliver)),
        resync_(std::move(resync)) {
    // The pipe must exist before the thread starts, because run() polls wake_[0] and the
    // destructor writes to wake_[1].
    if (pipe2(wake_, O_CLOEXEC) != 0) throw DbError("notification listener: no pipe");
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    // Blocks until run() calls mark_started(), which it does after its first listen() attempt,
    // whether that attempt succeeded or failed.
    started_changed_.wait(lock, [&] { return started_; });
  }

  ~Worker() {
    char stop = 1;
    // Any byte in the pipe makes run() return at its next wait(). join() then ensures no callback
    // is still running before the pipe is closed.
    [[maybe_unused]] auto written = write(wake_[1], &stop, 1);
    thread_.join();
    close(wake_[0]);
    close(wake_[1]);
  }

 private:
  void mark_started() {
    std::lock_guard lock(mutex_);
    started_ = true;
    started_changed_.notify_all();
  }

  // A connection that listens, or nothing.
  PgConnectionPtr listen() {
    PgConnectionPtr connection(PQconnectdb(conninfo_.c_str()));
    if (!connection || PQstatus(connection.get()) != CONNECTION_OK) {
      report("cannot connect to " + redacted_location(conninfo_));
      return nullptr;
    }
    char* quoted = PQescapeIdentifier(connection.get(), channel_.c_str(), channel_.size());
    if (quoted == nullptr) return nullptr;
    std::string sql = std::string("LISTEN ") + quoted;
    PQfreemem(quoted);
    PGresult* result = PQexec(connection.get(), sql.c_str());
    bool listening = result != nullptr && PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    if (!listening) {
      report("LISTEN failed");
      return nullptr;
    }
    return connection;
  }

  static void report(const std::string& what) { std::cerr << "crm-api: notifications: " << what << std::endl; }

  // Waits for input on the connection (or, without one, for `timeout`); false when told to stop.
  bool wait(PGconn* connection, std::chrono::milliseconds timeout) {
    pollfd fds[2] = {{wake_[0], POLLIN, 0}, {connection ? PQsocket(connection) : -1, POLLIN, 0}};
    int ready = poll(fds, connection ? 2 : 1, connection ? -1 : static_cast<int>(timeout.count()));
    // Only a readable pipe means stop. A timeout, socket input or poll error all return true.
    return !(ready > 0 && (fds[0].revents & POLLIN));
  }

  void run() {
    PgConnectionPtr connection = listen();
    mark_started();
    // A failed first attempt counts as lost, so resync_ also runs after the first later success.
    bool lost = !connection;
    auto retry = kFirstRetry;
    for (;;) {
      if (!connection) {
        if (!wait(nullptr, retry)) return;
        connection = listen();
        if (!connection) {
          // Delays run 200, 400, 800, 1600 and 3200 ms, then stay at 5000 ms.
          retry = std::min(retry * 2, kLongestRetry);
          continue;
        }
        retry = kFirstRetry;
        if (lost) resync_();
        lost = false;
      }
      if (!wait(connection.get(), retry)) return;
      if (PQconsumeInput(connection.get()) == 0 || PQstatus(connection.get()) != CONNECTION_OK) {
        report("connection lost; reconnecting");
        connection.reset();
        lost = true;
        continue;
      }
      while (PGnotify* note = PQnotifies(connection.get())) {
        // The payload is copied before PQfreemem releases the notification, and deliver_ runs on
        // this thread in arrival order.
        std::string payload = note->extra;
        PQfreemem(note);
        deliver_(payload);
      }
    }
  }

  std::string conninfo_;
  std::string channel_;
  Deliver deliver_;
  Resync resync_;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable started_changed_;
  bool started_ = false;
  std::thread thread_;
};

NotificationListener::NotificationListener(std::string conninfo, std::string channel, Deliver deliver, Resync resync)
    : worker_(std::make_unique<Worker>(std::move(conninfo), std::move(channel), std::move(deliver),
                                       std::move(resync))) {}

NotificationListener::~NotificationListener() = default;

}  // namespace crmapi::store
