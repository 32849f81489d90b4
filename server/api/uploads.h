#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace crmapi::api {

// A file just written under the uploads folder. It is removed again when this goes away unless kept,
// so a refused or failed write of the row that names it leaves no stray file behind.
class UploadedFile {
 public:
  explicit UploadedFile(std::filesystem::path path) : path_(std::move(path)) {}
  UploadedFile(UploadedFile&& other) noexcept;
  UploadedFile(const UploadedFile&) = delete;
  UploadedFile& operator=(const UploadedFile&) = delete;
  UploadedFile& operator=(UploadedFile&&) = delete;
  ~UploadedFile();

  // Once the row that names the file is committed.
  void keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

// Writes `data` to `relative` under `uploads_dir`, making folders as needed, through a ".part" file
// renamed into place. Nothing when the disk refuses; no partial file stays then.
std::optional<UploadedFile> write_upload(const std::filesystem::path& uploads_dir, const std::string& relative,
                                         std::string_view data);

}  // namespace crmapi::api
