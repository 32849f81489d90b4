/*
 * An Opener for tests that records each opened address; while `failing` is set, it records nothing
 * and returns an error naming the address.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/opener.h"

namespace kcrm::platform {

class RecordingOpener final : public Opener {
 public:
  std::vector<std::string> opened;
  bool failing = false;

  Result<void> open_url(const std::string& url) override {
    if (failing) return fail("no handler for " + url);
    opened.push_back(url);
    return {};
  }
};

}  // namespace kcrm::platform
