#include "app/desktop_host.h"

#include <spawn.h>
#include <unistd.h>

#include <climits>
#include <iostream>

#include "tray/activation.h"

extern char** environ;

namespace kcrm::app {
namespace {

std::string own_executable() {
  std::string path(PATH_MAX, '\0');
  ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  path.resize(static_cast<std::size_t>(length));
  return path;
}

}  // namespace

void DesktopHost::restart() {
  if (platform::Window* main = shell_.window(tray::kMainWindow)) (void)main->hide();
  instance_.release();
  std::string executable = own_executable();
  std::vector<char*> argv;
  for (auto& arg : args_) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (executable.empty() || ::posix_spawn(&child, executable.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    std::cerr << "restart: cannot start " << executable << '\n';
  }
  shell_.quit(0);
}

void DesktopHost::exit_process(int code) {
  shell_.post([this, code] { shell_.quit(code); });
}

}  // namespace kcrm::app
