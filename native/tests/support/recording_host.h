#pragma once

#include <vector>

#include "app/command_dispatcher.h"

namespace kcrm::testing {

// Host control that only counts restarts and keeps the exit codes it was asked for.
class RecordingHost : public app::HostControl {
 public:
  void restart() override { ++restarts; }
  void exit_process(int code) override { exit_codes.push_back(code); }

  int restarts = 0;
  std::vector<int> exit_codes;
};

}  // namespace kcrm::testing
