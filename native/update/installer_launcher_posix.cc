#include "update/installer_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace kcrm::update {
namespace {

constexpr const char* kFolderTemplate = "kalderovin-crm-update-XXXXXX";
constexpr const char* kInstallerName = "kalderovin-crm-installer";
constexpr int kBusyRetries = 20;  // a file still open for writing in a concurrent fork gives ETXTBSY

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now and reports whether the close succeeded (it can report a late write error).
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool write_all(int fd, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

// Only async-signal-safe calls from here on: these run in children of a threaded process.

// Sends errno to the parent through the report pipe; an empty pipe means the exec succeeded.
[[noreturn]] void report_and_exit(int report_fd) {
  int error = errno;
  [[maybe_unused]] auto n = ::write(report_fd, &error, sizeof error);
  ::_exit(127);
}

[[noreturn]] void exec_installer(const char* folder, const char* path, char* const argv[], int report_fd) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);

  int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(null_fd, 1) < 0 || ::dup2(null_fd, 2) < 0 ||
      ::chdir(folder) != 0) {
    report_and_exit(report_fd);
  }
  // Nothing of ours beyond the standard streams reaches the installer (best effort on old kernels).
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  for (int attempt = 0;; ++attempt) {
    ::execve(path, argv, environ);
    if (errno != ETXTBSY || attempt == kBusyRetries) break;
    struct timespec pause {0, 50'000'000};
    ::nanosleep(&pause, nullptr);
  }
  report_and_exit(report_fd);
}

// Double fork: the installer is re-parented away from us and runs in a session of its own.
Result<void> spawn_detached(const std::string& folder, const std::string& path) {
  std::vector<std::string> args{path};
  for (auto a : kInstallerArguments) args.emplace_back(a);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail("no pipe");
  Fd read_end(pipe_fds[0]);
  Fd write_end(pipe_fds[1]);

  pid_t child = ::fork();
  if (child < 0) return fail("fork failed");
  if (child == 0) {
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild == 0) exec_installer(folder.c_str(), path.c_str(), argv.data(), write_end.get());
    if (grandchild < 0) report_and_exit(write_end.get());
    ::_exit(0);
  }
  write_end.close();

  // The pipe decides: it reaches end-of-file without a report only once the installer was executed.
  // (The middle child's exit status is not needed, and is unavailable where SIGCHLD is ignored.)
  int exec_error = 0;
  ssize_t n;
  while ((n = ::read(read_end.get(), &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (n != 0) return fail("the installer could not be executed");
  return Done{};
}

}  // namespace

Result<void> start_installer(std::span<const unsigned char> installer, const std::filesystem::path& temp_root) {
  std::string folder = (temp_root / kFolderTemplate).string();
  if (::mkdtemp(folder.data()) == nullptr) return fail("no temporary folder");
  std::string path = folder + "/" + kInstallerName;

  auto written = [&]() -> bool {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700));
    return fd.get() >= 0 && ::fchmod(fd.get(), 0700) == 0 && write_all(fd.get(), installer) && fd.close();
  }();
  auto started = written ? spawn_detached(folder, path) : Result<void>(fail("cannot write the installer"));
  if (!started) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  return started;
}

}  // namespace kcrm::update
