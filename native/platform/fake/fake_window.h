/*
 * A Window for tests that appends the name of each request to `calls`, and any script to
 * `scripts`, then fails the step if its name is in `failing`. A step is recorded even when it
 * fails, so tests can check both the order and the attempts. Visibility is a plain field that no
 * request changes.
 */
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/window.h"

namespace kcrm::platform {

// Records every window request in order; the steps named in `failing` report a failure.
class FakeWindow final : public Window {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> scripts;
  std::set<std::string> failing;
  bool visible = true;

  Result<void> show() override { return record("show"); }
  Result<void> hide() override { return record("hide"); }
  Result<void> unminimize() override { return record("unminimize"); }
  Result<void> set_focus() override { return record("set_focus"); }
  Result<void> request_close() override { return record("request_close"); }
  bool is_visible() const override { return visible; }
  Result<void> evaluate_script(const std::string& script) override {
    // The script is kept even when evaluate_script is set to fail.
    scripts.push_back(script);
    return record("evaluate_script");
  }

 private:
  Result<void> record(const std::string& step) {
    calls.push_back(step);
    if (failing.contains(step)) return fail("fake window: " + step + " failed");
    return {};
  }
};

}  // namespace kcrm::platform
