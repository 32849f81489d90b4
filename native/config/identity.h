#pragma once

#include <string_view>

namespace kcrm::config {

struct Version {
  int major;
  int minor;
  int patch;
};

struct Identity {
  std::string_view product_name;
  Version version;
  std::string_view version_text;
  // Reverse-domain identifier: credential service of the session vault, base of the single-instance lock.
  std::string_view identifier;
  std::string_view company;
};

const Identity& identity();

struct WindowConfig {
  std::string_view label;
  std::string_view title;
  std::string_view content;  // embedded page loaded into the window
  int width;
  int height;
  int min_width;
  int min_height;
};

const WindowConfig& main_window();

}  // namespace kcrm::config
