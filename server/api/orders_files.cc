#include "api/orders_files.h"

#include <fstream>
#include <system_error>

#include "core/crypto.h"

namespace crmapi::api::orders {

namespace {

std::string extension_for(const std::string& media_type) {
  if (media_type == "image/png") return ".png";
  if (media_type == "image/webp") return ".webp";
  return ".jpg";
}

}  // namespace

kcrm::Result<StoredImage, http::Response> store_image(const ApiContext& ctx, const std::string& station_id,
                                                      const http::FormPart& part, std::size_t max_bytes,
                                                      std::string_view too_large_code) {
  using Refusal = kcrm::Failure<http::Response>;
  if (!ctx.settings().uploads_dir) return Refusal{http::error_reply(503, "UPLOADS_UNAVAILABLE")};
  if (part.data.empty()) return Refusal{http::error_reply(400, "IMAGE_EMPTY")};
  if (part.data.size() > max_bytes) return Refusal{http::error_reply(413, too_large_code)};
  auto media_type = http::sniff_image_type(part.data);
  if (!media_type) return Refusal{http::error_reply(415, "IMAGE_TYPE_NOT_ALLOWED", "JPEG, PNG or WebP only")};

  // Station ids are UUIDs written by the server, so they are safe folder names.
  std::string relative = "orders/" + station_id + "/" + core::new_uuid() + extension_for(*media_type);
  std::filesystem::path target = *ctx.settings().uploads_dir / relative;
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) return Refusal{http::error_reply(503, "UPLOADS_UNAVAILABLE")};
  std::filesystem::path partial = target;
  partial += ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(part.data.data(), static_cast<std::streamsize>(part.data.size()));
    if (!out) {
      std::filesystem::remove(partial, ec);
      return Refusal{http::error_reply(503, "UPLOADS_UNAVAILABLE")};
    }
  }
  std::filesystem::rename(partial, target, ec);
  if (ec) {
    std::filesystem::remove(partial, ec);
    return Refusal{http::error_reply(503, "UPLOADS_UNAVAILABLE")};
  }
  return StoredImage{relative, *media_type};
}

http::Response serve_found_image(const ApiContext& ctx, store::Statement& query) {
  if (!query.step()) return http::error_reply(404, "PHOTO_NOT_FOUND");
  std::string file_name = query.text(0);
  std::string media_type = query.text(1);
  query.run();
  if (!ctx.settings().uploads_dir) return http::error_reply(404, "PHOTO_NOT_FOUND");
  std::filesystem::path path = *ctx.settings().uploads_dir / file_name;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return http::error_reply(404, "PHOTO_NOT_FOUND");
  http::Response out;
  out.content_type = media_type;
  out.file = path;
  out.headers.emplace_back("Cache-Control", "private, max-age=3600");
  out.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return out;
}

void remove_image(const ApiContext& ctx, const std::string& file_name) {
  if (!ctx.settings().uploads_dir) return;
  std::error_code ec;
  std::filesystem::remove(*ctx.settings().uploads_dir / file_name, ec);
}

}  // namespace crmapi::api::orders
