/*
 * Carries out restart and exit for the own commands: restart only sets a flag and ends the loop,
 * and main then calls start_again after teardown.
 */
#include "app/desktop_host.h"

#include <spawn.h>
#include <unistd.h>

#include <climits>
#include <iostream>


extern char** environ;

namespace kcrm::app {
namespace {

std::string own_executable() {
  std::string path(PATH_MAX, '\0');
  // readlink writes no terminator, so length trims the buffer; on failure the empty path makes
  // start_again report an error.
  ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  path.resize(static_cast<std::size_t>(length));
  return path;
}

}  // namespace

void DesktopHost::restart() {
  restart_requested_ = true;
  shell_.quit(0);
}

void DesktopHost::start_again() const {
  std::string executable = own_executable();
  std::vector<std::string> args = args_;
  std::vector<char*> argv;
  // posix_spawn wants non-const char*, so the argument strings are copied first.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (executable.empty() || ::posix_spawn(&child, executable.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    std::cerr << "restart: cannot start " << executable << '\n';
  }
}

void DesktopHost::exit_process(int code) {
  shell_.post([this, code] { shell_.quit(code); });
}

}  // namespace kcrm::app
