/*
 * Makes one process per user and name the primary instance and forwards later launches to it.
 * acquire() takes an exclusive flock on the lock file. The winner binds a Unix socket and runs
 * serve() on a listener thread; a loser connects, sends its arguments and working folder as one
 * JSON line, and waits for "ok". release() wakes the listener through a pipe, joins it and closes
 * every descriptor, and the destructor calls it.
 */
#include "platform/linux/single_instance_unix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kcrm::platform {
namespace {

constexpr std::size_t kMaxMessage = 64 * 1024;
// The limit applies per wait, not per message: each poll before a send or recv gets the full 2 s
// again.
constexpr int kIoTimeoutMs = 2000;
// How long a secondary keeps retrying connect, every 20 ms, before giving up.
constexpr auto kConnectPatience = std::chrono::seconds(3);

std::string errno_text(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

Result<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return fail("single instance: socket path too long");
  // The terminating NUL is copied too; the size check above leaves room for it.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

bool wait_for(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, timeout_ms);
  } while (rc < 0 && errno == EINTR);
  // Returns false on timeout, on a poll error, or when only error or hang-up flags came back.
  return rc > 0 && (p.revents & events);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    if (!wait_for(fd, POLLOUT, kIoTimeoutMs)) return false;
    // MSG_NOSIGNAL turns a peer that closed early into an EPIPE error instead of a SIGPIPE that
    // would end the process.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads one line ("\n"-terminated) of at most kMaxMessage bytes.
std::optional<std::string> read_line(int fd) {
  std::string line;
  char buffer[4096];
  while (line.size() < kMaxMessage) {
    if (!wait_for(fd, POLLIN, kIoTimeoutMs)) return std::nullopt;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    line.append(buffer, static_cast<std::size_t>(n));
    // Bytes after the first newline are discarded; the protocol sends one line each way.
    if (auto end = line.find('\n'); end != std::string::npos) return line.substr(0, end);
  }
  // Having no newline within the first kMaxMessage bytes counts as failure; the last read may
  // overshoot by up to 4 KiB.
  return std::nullopt;
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  // Compares the connecting process's user id, as reported by the kernel, with ours; any other
  // user is not served.
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

}  // namespace

UnixSingleInstance::UnixSingleInstance(std::string dir, std::string name)
    : lock_path_(dir + "/" + name + ".lock"), socket_path_(dir + "/" + name + ".sock") {}

UnixSingleInstance::~UnixSingleInstance() { release(); }

Result<std::string> UnixSingleInstance::runtime_dir() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) return std::string(xdg);
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kalderovin-crm-" + std::to_string(::getuid());
  // EEXIST is accepted here; the lstat check below decides whether the existing entry may be used.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno_text("single instance: " + dir));
  struct stat info{};
  if (::lstat(dir.c_str(), &info) != 0) return fail(errno_text("single instance: " + dir));
  // Someone else's folder (or a link to one) must not decide who runs.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    return fail("single instance: " + dir + " is not a private folder of this user");
  }
  return dir;
}

Result<InstanceRole> UnixSingleInstance::acquire(const HandOver& mine, ActivationCallback on_activate) {
  // Calling again as primary does nothing, and the earlier callback stays in place.
  if (lock_fd_ >= 0) return InstanceRole::Primary;
  int fd = ::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(errno_text("single instance: " + lock_path_));
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for the primary to
  // exit.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    if (errno != EWOULDBLOCK) return fail(errno_text("single instance: lock"));
    if (auto sent = hand_over(mine); !sent) return fail(sent.error());
    return InstanceRole::Secondary;
  }
  // From here on, the lock is held until release() closes this descriptor.
  lock_fd_ = fd;
  if (auto listening = listen_socket(); !listening) {
    release();
    return fail(listening.error());
  }
  // The callback runs on the listener thread, not on the thread that called acquire.
  listener_ = std::thread([this, callback = std::move(on_activate)]() mutable { serve(std::move(callback)); });
  return InstanceRole::Primary;
}

Result<void> UnixSingleInstance::listen_socket() {
  auto address = socket_address(socket_path_);
  if (!address) return fail(address.error());
  // The lock is ours, so a socket file left behind belongs to a dead primary.
  ::unlink(socket_path_.c_str());
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return fail(errno_text("single instance: socket"));
  // The restrictive umask makes bind create the socket file with access for the owner only.
  mode_t old_mask = ::umask(077);
  int bound = ::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un));
  ::umask(old_mask);
  if (bound != 0 || ::listen(listen_fd_, 8) != 0) return fail(errno_text("single instance: listen"));
  // release() writes to this pipe to end the poll in serve().
  if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) return fail(errno_text("single instance: pipe"));
  return {};
}

void UnixSingleInstance::serve(ActivationCallback on_activate) {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Any event on the wake pipe ends the loop, even if a client is also waiting.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    if (same_user(client)) {
      auto line = read_line(client);
      if (line) {
        HandOver received;
        auto message = nlohmann::json::parse(*line, nullptr, false);
        // With exceptions off, malformed JSON yields a non-object, which leaves an empty HandOver;
        // the sender still gets "ok". Non-string args are skipped.
        if (message.is_object()) {
          if (auto args = message.find("args"); args != message.end() && args->is_array()) {
            for (const auto& arg : *args) {
              if (arg.is_string()) received.args.push_back(arg.get<std::string>());
            }
          }
          if (auto cwd = message.find("cwd"); cwd != message.end() && cwd->is_string()) {
            received.working_dir = cwd->get<std::string>();
          }
        }
        // The reply goes out before the callback, so the secondary can exit without waiting for
        // the primary's work.
        write_all(client, "ok\n");
        if (on_activate) on_activate(std::move(received));
      }
    }
    ::close(client);
  }
}

Result<void> UnixSingleInstance::hand_over(const HandOver& mine) const {
  auto address = socket_address(socket_path_);
  if (!address) return fail(address.error());
  std::string message = nlohmann::json{{"args", mine.args}, {"cwd", mine.working_dir}}
                            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                        "\n";
  // The primary may hold the lock but not listen yet: keep trying for a moment.
  auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
  for (;;) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(errno_text("single instance: socket"));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) == 0) {
      // Counts as delivered only if the whole message went out and the answer line is exactly
      // "ok".
      bool delivered = write_all(fd, message) && read_line(fd) == std::optional<std::string>("ok");
      ::close(fd);
      if (delivered) return {};
      // A connection that was accepted but not answered is not retried.
      return fail("single instance: the running instance did not answer");
    }
    ::close(fd);
    if (std::chrono::steady_clock::now() >= deadline) {
      return fail(errno_text("single instance: cannot reach the running instance"));
    }
    ::usleep(20 * 1000);
  }
}

void UnixSingleInstance::release() {
  // The wake byte makes serve() return. Joining follows, so no descriptor is closed while the
  // listener may still poll it.
  if (wake_pipe_[1] >= 0) {
    char wake = 1;
    [[maybe_unused]] auto n = ::write(wake_pipe_[1], &wake, 1);
  }
  if (listener_.joinable()) listener_.join();
  // Only a process that listened removes the socket file; a secondary never set listen_fd_.
  if (listen_fd_ >= 0) ::unlink(socket_path_.c_str());
  close_fd(listen_fd_);
  close_fd(wake_pipe_[0]);
  close_fd(wake_pipe_[1]);
  close_fd(lock_fd_);
}

}  // namespace kcrm::platform
