/*
 * Runs the real crm-api executable named by KCRM_CRM_API as a child process. ProgramWorld is a
 * lazily built, process-wide singleton that owns a temporary directory holding a generated
 * certificate, its key and every log. run_crm_api spawns the program and waits for it to end.
 * ServeProcess starts `serve` on port 0, polls its log until the listening line shows the port,
 * and on stop or destruction sends SIGTERM and reaps the child. Standard output and standard error
 * go to one log file, which is read back as the run's output.
 */
#include "tests/crm_api_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/crypto.h"
#include "tests/test_certificate.h"

extern char** environ;

namespace crmapi::testing {

namespace {

// Generous, since a slow machine may take long to start the server, and a too-short deadline would
// turn a slow start into a failure.
constexpr auto kStartDeadline = std::chrono::seconds(120);

std::string file_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts crm-api with `args`, its output going to `log`.
pid_t spawn_crm_api(const std::vector<std::string>& args, const std::filesystem::path& log) {
  // When KCRM_CRM_API is unset the program path is empty, posix_spawn fails and this throws.
  std::vector<std::string> words{crm_api_program()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `words`, so `words` must stay alive and unchanged until
  // posix_spawn returns.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Stdin comes from /dev/null, so the child never waits for input. Stdout truncates the log, and
  // stderr is a copy of stdout, so both streams interleave in one file.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so KCRM_CRM_API must hold a usable path. The child inherits
  // this process's environment.
  int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + words[0]);
  return pid;
}

int exit_code_of(pid_t pid) {
  int status = 0;
  // Blocks until the child ends. The result is -1 when waitpid fails or the child was ended by a
  // signal.
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::filesystem::path new_log() { return ProgramWorld::get().dir() / ("crm-api-" + core::new_uuid() + ".log"); }

}  // namespace

std::string crm_api_program() {
  const char* program = std::getenv("KCRM_CRM_API");
  return program == nullptr ? std::string() : std::string(program);
}

ProgramWorld& ProgramWorld::get() {
  static ProgramWorld world;
  return world;
}

ProgramWorld::ProgramWorld() {
  core::init_crypto();
  std::string pattern = (std::filesystem::temp_directory_path() / "crmapi-programs-XXXXXX").string();
  // mkdtemp fills in the XXXXXX of `pattern` in place, so the string afterwards holds the
  // directory that was made.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  dir_ = pattern;
  // The certificate and key go into the new directory at the paths cert() and key() return.
  make_test_certificate(cert(), key());
}

ProgramWorld::~ProgramWorld() {
  std::error_code ignored;
  // The error_code form keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(dir_, ignored);
}

ProgramRun run_crm_api(const std::vector<std::string>& args) {
  const std::filesystem::path log = new_log();
  ProgramRun run;
  run.exit_code = exit_code_of(spawn_crm_api(args, log));
  run.output = file_text(log);
  return run;
}

ServeProcess::ServeProcess(const std::string& db, const std::vector<std::string>& extra_args) : log_(new_log()) {
  const ProgramWorld& world = ProgramWorld::get();
  // Port 0 lets the system pick a free port, which is why the real port has to be read from the
  // log.
  std::vector<std::string> args{"serve",   "--listen", "127.0.0.1",          "--port",    "0",
                                "--cert",  world.cert(), "--key",            world.key(), "--db",
                                db,        "--uploads", world.dir() / "uploads", "--updates", world.dir() / "updates"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  pid_ = spawn_crm_api(args, log_);
  // Captures the digits after the colon that follows the host in the listening line.
  const std::regex listening("crm-api listening on https://[^:]*:([0-9]+)");
  const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
  while (std::chrono::steady_clock::now() < deadline) {
    std::smatch found;
    // The whole log is re-read on each poll, every 50 ms.
    const std::string text = file_text(log_);
    if (std::regex_search(text, found, listening)) {
      port_ = static_cast<std::uint16_t>(std::stoi(found[1]));
      return;
    }
    // WNOHANG only checks; a child that has exited is reaped here, and pid_ is cleared so no
    // signal is later sent to a reused pid.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("crm-api serve ended before it listened:\n" + file_text(log_));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A constructor that throws gets no destructor call, so the child is stopped and reaped here
  // before the error is raised.
  stop();
  throw std::runtime_error("crm-api serve did not listen in time:\n" + file_text(log_));
}

ServeProcess::~ServeProcess() {
  if (pid_ > 0) stop();
}

ProgramRun ServeProcess::stop() {
  ProgramRun run;
  if (pid_ > 0) {
    // SIGTERM is followed by a blocking wait, so a server that ignores the signal leaves this call
    // waiting.
    kill(pid_, SIGTERM);
    run.exit_code = exit_code_of(pid_);
    // Clearing pid_ makes a second stop, or the destructor, skip the signal and only read the log.
    pid_ = -1;
  }
  run.output = file_text(log_);
  return run;
}

}  // namespace crmapi::testing
