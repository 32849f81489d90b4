// The customer's photo: a multipart upload stored under the uploads folder and served at /uploads/.
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "api/customer_records.h"
#include "api/customer_routes.h"
#include "api/uploads.h"
#include "core/crypto.h"
#include "http/multipart.h"

namespace crmapi::api {

namespace {

// Upper bound on the uploaded part: 5 * 1024 * 1024 = 5,242,880 bytes; one byte more gets 413.
constexpr std::size_t kMaxAvatarBytes = 5 * 1024 * 1024;
constexpr std::string_view kAvatarFolder = "avatars";

http::Response upload_avatar(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // Without a configured uploads folder the route answers 503 before reading the body.
  if (!ctx.settings().uploads_dir) return http::error_reply(503, "UPLOADS_UNAVAILABLE");
  auto parts = http::parse_multipart(req);
  if (!parts) return parts.error();
  const http::FormPart* file = nullptr;
  for (const http::FormPart& part : *parts) {
    // When several parts are named avatar and carry a file name, the last one wins; a part without
    // a file name is skipped.
    if (part.name == "avatar" && part.file_name) file = &part;
  }
  if (file == nullptr || file->data.empty()) return http::error_reply(400, "AVATAR_REQUIRED");
  if (file->data.size() > kMaxAvatarBytes) return http::error_reply(413, "FILE_TOO_LARGE");
  auto kind = http::image_kind(file->data);
  if (!kind) return http::error_reply(415, "UNSUPPORTED_IMAGE_TYPE");

  const std::string& id = req.params.at("id");
  // The immediate transaction is taken before the customer lookup, so the read and the update
  // below work on the same row.
  store::Transaction tx(db, store::TxMode::Immediate);
  auto customer = customer_head(db, scope.station_id, id);
  if (!customer) return http::error_reply(404, "CUSTOMER_NOT_FOUND");

  // A fresh uuid for each upload means a new picture never overwrites the old file, which is
  // removed only after the row points at the new one.
  const std::string relative = std::string(kAvatarFolder) + "/" + core::new_uuid() + "." + *kind;
  auto written = write_upload(*ctx.settings().uploads_dir, relative, file->data);
  if (!written) return http::error_reply(503, "UPLOADS_UNAVAILABLE");
  const std::string path = "/uploads/" + relative;
  db.prepare("UPDATE customers SET avatar_path = ?3 WHERE id = ?1 AND station_id = ?2")
      .bind(1, id).bind(2, scope.station_id).bind(3, path).run();
  tx.commit();
  // Reached only after the commit has succeeded.
  written->keep();

  // The replaced picture goes away once the new one is in place.
  const std::filesystem::path folder = *ctx.settings().uploads_dir / kAvatarFolder;
  std::error_code error;
  const std::string prefix = "/uploads/" + std::string(kAvatarFolder) + "/";
  if ((*customer)["avatarPath"].is_string()) {
    std::string old = (*customer)["avatarPath"];
    // std::min keeps substr in range when the stored path is shorter than the prefix; for
    // /uploads/avatars/a.png the name is a.png.
    std::string old_name = old.substr(std::min(old.size(), prefix.size()));
    // Only a non-empty plain file name directly under the avatars folder is deleted; a stored path
    // with another prefix or extra slashes removes nothing.
    if (old.rfind(prefix, 0) == 0 && old_name.find('/') == std::string::npos && !old_name.empty()) {
      // The error_code overload keeps a failed removal from throwing; the reply is still 200.
      std::filesystem::remove(folder / old_name, error);
    }
  }
  (*customer)["avatarPath"] = path;
  return http::json_reply(200, *customer);
}

}  // namespace

void register_customer_avatar_routes(http::Router& router, ApiContext& ctx) {
  router.post("/partner/native-crm/customers/:id/avatar", station_route(ctx, http::Capability::Customers, Body::None, upload_avatar));
}

}  // namespace crmapi::api
