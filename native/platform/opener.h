#pragma once

#include <string>

#include "base/result.h"

namespace kcrm::platform {

// Opens an address with the desktop's default handler (browser, mail client, dialer).
class Opener {
 public:
  virtual ~Opener() = default;
  virtual Result<void> open_url(const std::string& url) = 0;
};

}  // namespace kcrm::platform
