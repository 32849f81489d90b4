#pragma once

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace kcrm::app {

// The update commands' engine (check_desktop_update, install_desktop_update). Errors are the
// English rejection texts of those commands.
class Updater {
 public:
  virtual ~Updater() = default;
  // The update information record (available, current_version, version, notes).
  virtual Result<nlohmann::ordered_json> check() = 0;
  virtual Result<nlohmann::ordered_json> install() = 0;
};

}  // namespace kcrm::app
