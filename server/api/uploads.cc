/*
 * Stores uploaded pictures under the uploads folder and removes them again. receive_image takes
 * the file part from a multipart request, checks its size and picture type, and writes it through
 * write_upload under a fresh uuid name. The returned UploadedFile deletes that file on destruction
 * unless keep() was called. remove_upload deletes files that records no longer name.
 */
#include "api/uploads.h"

#include <fstream>
#include <system_error>

#include "core/crypto.h"
#include "http/multipart.h"

namespace crmapi::api {

UploadedFile::UploadedFile(UploadedFile&& other) noexcept : path_(std::move(other.path_)), kept_(other.kept_) {
  // The moved-from object is marked kept, so only the new owner can delete the file.
  other.kept_ = true;
}

UploadedFile::~UploadedFile() {
  if (kept_) return;
  // Removal errors are ignored, since a destructor has no way to report them.
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

std::optional<UploadedFile> write_upload(const std::filesystem::path& uploads_dir, const std::string& relative,
                                         std::string_view data) {
  std::filesystem::path target = uploads_dir / relative;
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) return std::nullopt;
  std::filesystem::path partial = target;
  partial += ".part";
  {
    // Checking the stream after close() catches a failed open, write or flush alike. The .part
    // name keeps a half-written file from ever sitting at the final path.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) {
      std::filesystem::remove(partial, ec);
      return std::nullopt;
    }
  }
  std::filesystem::rename(partial, target, ec);
  if (ec) {
    std::filesystem::remove(partial, ec);
    return std::nullopt;
  }
  return UploadedFile(target);
}

void remove_upload(const std::optional<std::filesystem::path>& uploads_dir, std::string_view record_path) {
  constexpr std::string_view kPrefix = "/uploads/";
  if (!uploads_dir || !record_path.starts_with(kPrefix)) return;
  // Normalising first folds ".." steps. "/uploads/a/../../x" becomes "../x" and is refused, while
  // "/uploads/cars/p.png" becomes "cars/p.png".
  std::filesystem::path relative = std::filesystem::path(record_path.substr(kPrefix.size())).lexically_normal();
  if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") return;
  const std::filesystem::path target = *uploads_dir / relative;
  std::error_code ignored;
  // Only regular files are removed; directories and missing paths are left alone.
  if (!std::filesystem::is_regular_file(target, ignored)) return;
  std::filesystem::remove(target, ignored);
}

kcrm::Result<ReceivedImage, http::Response> receive_image(const http::Request& request,
                                                          const std::optional<std::filesystem::path>& uploads_dir,
                                                          std::string_view field, std::string_view folder,
                                                          std::size_t max_bytes) {
  using Refusal = kcrm::Failure<http::Response>;
  if (!uploads_dir) return Refusal{http::error_reply(503, "UPLOADS_UNAVAILABLE")};
  auto parts = http::parse_multipart(request);
  if (!parts) return Refusal{parts.error()};
  const http::FormPart* file = nullptr;
  // When several file parts match, the last one wins; parts with no file name are skipped.
  for (const http::FormPart& part : *parts) {
    if (part.name == field && part.file_name) file = &part;
  }
  if (file == nullptr || file->data.empty()) return Refusal{http::error_reply(400, "IMAGE_REQUIRED")};
  if (file->data.size() > max_bytes) return Refusal{http::error_reply(413, "FILE_TOO_LARGE")};
  auto kind = http::image_kind(file->data);
  if (!kind) return Refusal{http::error_reply(415, "UNSUPPORTED_IMAGE_TYPE")};
  const std::string relative = std::string(folder) + "/" + core::new_uuid() + "." + *kind;
  auto written = write_upload(*uploads_dir, relative, file->data);
  if (!written) return Refusal{http::error_reply(503, "UPLOADS_UNAVAILABLE")};
  return ReceivedImage{"/uploads/" + relative, std::move(*written)};
}

}  // namespace crmapi::api
