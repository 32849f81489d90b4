#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "http/message.h"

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

// Removes the file a record names as "/uploads/<relative>" from the uploads folder, once the change
// that stopped naming it is committed. Paths outside the uploads folder, other addresses and files
// already gone are left alone.
void remove_upload(const std::optional<std::filesystem::path>& uploads_dir, std::string_view record_path);

// A picture sent as the multipart file field `field`, written under `folder` of the uploads folder.
struct ReceivedImage {
  std::string path;   // "/uploads/<folder>/<name>", as records name it
  UploadedFile file;  // keep() once the row that names it is committed
};

// Reads and writes one uploaded picture: 503 UPLOADS_UNAVAILABLE without an uploads folder or when the
// disk refuses, 400 IMAGE_REQUIRED without the field, 413 FILE_TOO_LARGE beyond `max_bytes`, 415
// UNSUPPORTED_IMAGE_TYPE when the bytes are no known picture type.
kcrm::Result<ReceivedImage, http::Response> receive_image(const http::Request& request,
                                                          const std::optional<std::filesystem::path>& uploads_dir,
                                                          std::string_view field, std::string_view folder,
                                                          std::size_t max_bytes);

}  // namespace crmapi::api
