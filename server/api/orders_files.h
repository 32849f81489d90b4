#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "api/context.h"
#include "api/uploads.h"
#include "base/result.h"
#include "http/message.h"
#include "http/multipart.h"
#include "store/db.h"

namespace crmapi::api::orders {

struct StoredImage {
  std::string file_name;  // relative to the uploads folder
  std::string media_type;
  UploadedFile file;  // keep() it once the row that names it is committed
};

// Checks an uploaded picture (at most `max_bytes`; JPEG, PNG or WebP by its content) and writes it
// under the uploads folder with a random name that no reply ever shows.
// Refusals: 413 `too_large_code`, 415 IMAGE_TYPE_NOT_ALLOWED, 400 IMAGE_EMPTY, 503 UPLOADS_UNAVAILABLE.
kcrm::Result<StoredImage, http::Response> store_image(const ApiContext& ctx, const std::string& station_id,
                                                      const http::FormPart& part, std::size_t max_bytes,
                                                      std::string_view too_large_code);

// Streams the picture that the query's first row names (file name, media type); 404 PHOTO_NOT_FOUND
// without a row or when the file has gone.
http::Response serve_found_image(const ApiContext& ctx, store::Statement& query);

}  // namespace crmapi::api::orders
