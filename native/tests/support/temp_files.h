#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kcrm::testing {

// A fresh folder "<parent>/<prefix>XXXXXX", removed with all it holds when the object goes.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(std::string_view prefix,
                           const std::filesystem::path& parent = std::filesystem::temp_directory_path());
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace kcrm::testing
