/*
 * Stores order pictures on disk and serves them back. store_image checks an upload in a fixed
 * order: a configured uploads folder, a non-empty body, the size limit, then the image type
 * detected from the content. It then writes the file under orders/<station>/ with a fresh UUID
 * name and returns the relative name and media type for a database row, plus the file handle.
 * serve_found_image takes a prepared query whose first row holds that relative name and media
 * type, and answers with the file itself.
 */
#include "api/orders_files.h"

#include <system_error>

#include "core/crypto.h"

namespace crmapi::api::orders {

kcrm::Result<StoredImage, http::Response> store_image(const ApiContext& ctx, const std::string& station_id,
                                                      const http::FormPart& part, std::size_t max_bytes,
                                                      std::string_view too_large_code) {
  using Refusal = kcrm::Failure<http::Response>;
  // Because of the check order, a missing uploads folder answers 503 before the content is even
  // looked at.
  if (!ctx.settings().uploads_dir) return Refusal{http::error_reply(503, "UPLOADS_UNAVAILABLE")};
  if (part.data.empty()) return Refusal{http::error_reply(400, "IMAGE_EMPTY")};
  if (part.data.size() > max_bytes) return Refusal{http::error_reply(413, too_large_code)};
  // The type is judged from the bytes, not from any type the form part declares.
  auto media_type = http::sniff_image_type(part.data);
  if (!media_type) return Refusal{http::error_reply(415, "IMAGE_TYPE_NOT_ALLOWED", "JPEG, PNG or WebP only")};

  // Station ids are UUIDs written by the server, so they are safe folder names.
  std::string relative = "orders/" + station_id + "/" + core::new_uuid() + "." + *http::image_kind(part.data);
  auto file = write_upload(*ctx.settings().uploads_dir, relative, part.data);
  // A failed write is reported as 503, the same as having no uploads folder.
  if (!file) return Refusal{http::error_reply(503, "UPLOADS_UNAVAILABLE")};
  return StoredImage{relative, *media_type, std::move(*file)};
}

http::Response serve_found_image(const ApiContext& ctx, store::Statement& query) {
  if (!query.step()) return http::error_reply(404, "PHOTO_NOT_FOUND");
  std::string file_name = query.text(0);
  std::string media_type = query.text(1);
  // Both columns are read before the statement is finished.
  query.run();
  // Without an uploads folder, stored rows look missing (404) rather than unavailable.
  if (!ctx.settings().uploads_dir) return http::error_reply(404, "PHOTO_NOT_FOUND");
  std::filesystem::path path = *ctx.settings().uploads_dir / file_name;
  std::error_code ec;
  // The error_code overload makes a filesystem error count as a missing file instead of throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return http::error_reply(404, "PHOTO_NOT_FOUND");
  http::Response out;
  out.content_type = media_type;
  out.file = path;
  out.headers.emplace_back("Cache-Control", "private, max-age=3600");
  // nosniff keeps browsers on the media type recorded at upload. Cache-Control allows only private
  // caching, for one hour.
  out.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return out;
}

}  // namespace crmapi::api::orders
