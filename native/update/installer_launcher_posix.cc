#include "update/installer_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace kcrm::update {
namespace {

constexpr const char* kFolderTemplate = "kalderovin-crm-update-XXXXXX";

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now and reports whether the close succeeded (it can report a late write error).
  bool close() {
    int fd = release();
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

// Argument vectors for execve, built before forking (nothing may allocate in the children).
class Argv {
 public:
  explicit Argv(std::vector<std::string> args) : args_(std::move(args)) {
    for (auto& a : args_) pointers_.push_back(a.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() const { return pointers_.data(); }
  const char* program() const { return pointers_.front(); }

 private:
  std::vector<std::string> args_;
  std::vector<char*> pointers_;
};

// What the helper needs, prepared before forking.
struct HelperPlan {
  const char* folder;
  const char* file;
  const Argv& installer;
  const Argv* relaunch;  // nullptr: nothing to start afterwards
  int report_fd;         // the installer's exec failure goes here; end-of-file means it was executed
  int alive_fd;          // reaches end-of-file once the program has gone
};

// Only async-signal-safe calls from here on: these run in children of a threaded process.

[[noreturn]] void report_and_exit(int report_fd) {
  int error = errno;
  [[maybe_unused]] auto n = ::write(report_fd, &error, sizeof error);
  ::_exit(127);
}

void reset_signals() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
}

// Runs the installer to its end, removes the release, then waits for the program to end and
// starts it again (whatever the installer's outcome: the program the user had comes back).
[[noreturn]] void run_helper(const HelperPlan& plan) {
  reset_signals();
  int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(null_fd, 1) < 0 || ::dup2(null_fd, 2) < 0) {
    report_and_exit(plan.report_fd);
  }
  // Nothing of ours beyond the standard streams reaches the installer or the relaunched program.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);

  // The installer's exec failure goes to us too: then the program goes on and nothing is relaunched.
  int own_report[2];
  if (::pipe2(own_report, O_CLOEXEC) != 0) report_and_exit(plan.report_fd);
  pid_t installer = ::fork();
  if (installer < 0) report_and_exit(plan.report_fd);
  if (installer == 0) {
    ::execve(plan.installer.program(), plan.installer.get(), environ);
    int error = errno;
    [[maybe_unused]] auto n = ::write(own_report[1], &error, sizeof error);
    report_and_exit(plan.report_fd);
  }
  ::close(plan.report_fd);
  ::close(own_report[1]);
  int exec_error = 0;
  ssize_t reported;
  while ((reported = ::read(own_report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }

  while (::waitpid(installer, nullptr, 0) < 0 && errno == EINTR) {
  }
  ::unlink(plan.file);
  ::rmdir(plan.folder);
  if (plan.relaunch == nullptr || reported != 0) ::_exit(0);

  char byte;
  while (::read(plan.alive_fd, &byte, 1) != 0 && errno == EINTR) {
  }
  ::execve(plan.relaunch->program(), plan.relaunch->get(), environ);
  ::_exit(127);
}

// Double fork: the helper is re-parented away from us and runs in a session of its own.
Result<StartedInstaller> spawn_detached(const std::string& folder, const std::string& file,
                                        const InstallerStart& start) {
  std::vector<std::string> installer_args = start.command;
  installer_args.push_back(file);
  Argv installer(std::move(installer_args));
  std::optional<Argv> relaunch;
  if (!start.relaunch.empty()) relaunch.emplace(std::vector<std::string>{start.relaunch.string()});

  int report_fds[2];
  if (::pipe2(report_fds, O_CLOEXEC) != 0) return fail("no pipe");
  Fd report_read(report_fds[0]);
  Fd report_write(report_fds[1]);
  int alive_fds[2];
  if (::pipe2(alive_fds, O_CLOEXEC) != 0) return fail("no pipe");
  Fd alive_read(alive_fds[0]);
  Fd alive_write(alive_fds[1]);

  HelperPlan plan{.folder = folder.c_str(),
                  .file = file.c_str(),
                  .installer = installer,
                  .relaunch = relaunch ? &*relaunch : nullptr,
                  .report_fd = report_write.get(),
                  .alive_fd = alive_read.get()};
  pid_t child = ::fork();
  if (child < 0) return fail("fork failed");
  if (child == 0) {
    ::setsid();
    ::close(alive_fds[1]);
    pid_t helper = ::fork();
    if (helper == 0) run_helper(plan);
    if (helper < 0) report_and_exit(plan.report_fd);
    ::_exit(0);
  }
  report_write.close();
  alive_read.close();

  // The pipe decides: it reaches end-of-file without a report only once the installer was executed.
  // (The middle child's exit status is not needed, and is unavailable where SIGCHLD is ignored.)
  int exec_error = 0;
  ssize_t n;
  while ((n = ::read(report_read.get(), &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (n != 0) return fail("the installer could not be executed");
  return StartedInstaller(alive_write.release());
}

}  // namespace

StartedInstaller::~StartedInstaller() {
  if (program_alive_fd_ >= 0) ::close(program_alive_fd_);
}

Result<StartedInstaller> start_installer(std::span<const unsigned char> release, const std::filesystem::path& temp_root,
                                         const InstallerStart& start) {
  if (start.command.empty() || start.file_name.empty() || start.file_name.find('/') != std::string::npos) {
    return fail("no installer");
  }
  std::string folder = (temp_root / kFolderTemplate).string();
  if (::mkdtemp(folder.data()) == nullptr) return fail("no temporary folder");
  std::string file = folder + "/" + start.file_name;

  auto written = [&]() -> bool {
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    return fd.get() >= 0 && ::fchmod(fd.get(), 0600) == 0 && write_all(fd.get(), release) && fd.close();
  }();
  auto started = written ? spawn_detached(folder, file, start) : Result<StartedInstaller>(fail("cannot write the release"));
  if (!started) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  return started;
}

}  // namespace kcrm::update
