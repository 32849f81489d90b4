#include "api/uploads.h"

#include <fstream>
#include <system_error>

namespace crmapi::api {

UploadedFile::UploadedFile(UploadedFile&& other) noexcept : path_(std::move(other.path_)), kept_(other.kept_) {
  other.kept_ = true;
}

UploadedFile::~UploadedFile() {
  if (kept_) return;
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

}  // namespace crmapi::api
