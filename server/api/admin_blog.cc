// The site's news and blog articles (each with its own page under a unique slug) and the reviews
// shown on the home page.
#include <nlohmann/json.hpp>

#include "api/admin_content.h"
#include "api/admin_routes.h"
#include "api/uploads.h"
#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// The column order here is the index order post_json reads, and both list_posts and load_post
// select through it, so the two must change together.
constexpr std::string_view kPostColumns =
    "id, title, slug, excerpt, content, published_at, sort_order, active, image_path";

// This reads a row laid out as kPostColumns: published_at is formatted with iso_moscow, active
// becomes a boolean, and a NULL image_path becomes null.
json post_json(const store::Statement& row) {
  return {{"id", row.text(0)},
          {"title", row.text(1)},
          {"slug", row.text(2)},
          {"excerpt", row.text(3)},
          {"content", row.text(4)},
          {"publishedAt", core::iso_moscow(row.integer(5))},
          {"sortOrder", row.integer(6)},
          {"active", row.integer(7) != 0},
          {"imagePath", row.is_null(8) ? json(nullptr) : json(row.text(8))}};
}

// Returns the article as its reply JSON, or nothing when no row has the id. Callers use it both as
// an existence check and to build replies.
std::optional<json> load_post(store::Connection& db, const std::string& id) {
  auto query = db.prepare("SELECT " + std::string(kPostColumns) + " FROM blog_posts WHERE id = ?1");
  query.bind(1, id);
  if (!query.step()) return std::nullopt;
  return post_json(query);
}

http::Response post_not_found() { return http::error_reply(404, "POST_NOT_FOUND"); }

// Excluding the article's own id keeps an article that retains its current slug from conflicting
// with itself.
bool slug_taken(store::Connection& db, const std::string& slug, const std::string& other_than) {
  return db.prepare("SELECT 1 FROM blog_posts WHERE slug = ?1 AND id <> ?2").bind(1, slug).bind(2, other_than).has_row();
}

// The title's slug, numbered when another article has it.
std::string free_slug(store::Connection& db, const std::string& title, const std::string& id) {
  // A title with nothing to transliterate gives an empty base, which is replaced by post- and the
  // first 8 characters of the id.
  std::string base = slug_from_title(title);
  if (base.empty()) base = "post-" + id.substr(0, 8);
  std::string slug = base;
  // Candidates are tried in turn: the base, then base-2, base-3 and so on. If oil-change and
  // oil-change-2 belong to other articles, the result is oil-change-3.
  for (int n = 2; slug_taken(db, slug, id); ++n) slug = base + "-" + std::to_string(n);
  return slug;
}

http::Response list_posts(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  // Articles are ordered by sort order, then newest publication first, then id for a stable order.
  auto query = db.prepare("SELECT " + std::string(kPostColumns) +
                          " FROM blog_posts ORDER BY sort_order, published_at DESC, id");
  json out = json::array();
  while (query.step()) out.push_back(post_json(query));
  return http::json_reply(200, out);
}

// Every field is optional, so one struct serves creation, where defaults fill the gaps, and
// patching, where absent fields keep their stored value.
struct PostFields {
  std::optional<std::string> title;
  std::optional<std::string> slug;
  std::optional<std::string> excerpt;
  std::optional<std::string> content;
  std::optional<std::int64_t> published_at;
  std::optional<std::int64_t> sort_order;
  std::optional<bool> active;
};

// A given title needs at least one non-blank character. A given slug must also pass is_slug, which
// is checked only when everything else passed, so the first error found is the one reported.
kcrm::Result<PostFields, http::Response> read_post(const json& body) {
  ContentFields fields(body);
  PostFields out{fields.text("title", 200, 1),   fields.text("slug", 120),       fields.text("excerpt", 1000),
                 fields.text("content", 200'000), fields.instant("publishedAt"), fields.order("sortOrder"),
                 fields.boolean("active")};
  if (fields.ok() && out.slug && !is_slug(*out.slug)) fields.fail(400, "BAD_SLUG", "slug");
  if (!fields.ok()) return kcrm::Failure<http::Response>{fields.error()};
  return out;
}

http::Response slug_conflict() { return http::error_reply(409, "SLUG_TAKEN"); }

http::Response create_post(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  // read_post treats title as optional, so creation requires it separately first; a null title
  // counts as missing.
  ContentFields required(body);
  required.require("title");
  if (!required.ok()) return required.error();
  auto fields = read_post(body);
  if (!fields) return fields.error();
  std::string id = core::new_uuid();
  std::int64_t now = core::now_ms();
  store::Transaction tx(db, store::TxMode::Immediate);
  // An explicit slug that is already in use is refused with 409; only a generated slug is numbered
  // to avoid a clash.
  if (fields->slug && slug_taken(db, *fields->slug, id)) return slug_conflict();
  std::string slug = fields->slug ? *fields->slug : free_slug(db, *fields->title, id);
  // Absent fields take defaults: empty excerpt and content, published now, sort order 0, and
  // active.
  db.prepare(
        "INSERT INTO blog_posts (id, title, slug, excerpt, content, published_at, sort_order, active, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
      .bind(1, id).bind(2, *fields->title).bind(3, slug).bind(4, fields->excerpt.value_or(""))
      .bind(5, fields->content.value_or("")).bind(6, fields->published_at.value_or(now))
      .bind(7, fields->sort_order.value_or(0)).bind(8, fields->active.value_or(true)).bind(9, now)
      .run();
  // The row is reloaded inside the transaction so the reply shows what the database holds.
  json out = *load_post(db, id);
  tx.commit();
  return http::json_reply(201, out);
}

http::Response update_post(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  // Absent fields bind as NULL and COALESCE keeps the stored value. An explicit null text field is
  // refused by read_post rather than clearing the column.
  auto fields = read_post(body);
  if (!fields) return fields.error();
  const std::string& id = req.params.at("id");
  // The existence check, the slug check and the update share one transaction.
  store::Transaction tx(db, store::TxMode::Immediate);
  if (!load_post(db, id)) return post_not_found();
  if (fields->slug && slug_taken(db, *fields->slug, id)) return slug_conflict();
  db.prepare(
        "UPDATE blog_posts SET title = COALESCE(?2, title), slug = COALESCE(?3, slug), excerpt = COALESCE(?4, excerpt), "
        "content = COALESCE(?5, content), published_at = COALESCE(?6, published_at), "
        "sort_order = COALESCE(?7, sort_order), active = COALESCE(?8, active), updated_at = ?9 WHERE id = ?1")
      .bind(1, id).bind(2, fields->title).bind(3, fields->slug).bind(4, fields->excerpt).bind(5, fields->content)
      .bind(6, fields->published_at).bind(7, fields->sort_order).bind(8, fields->active).bind(9, core::now_ms())
      .run();
  json out = *load_post(db, id);
  tx.commit();
  return http::json_reply(200, out);
}

http::Response delete_post(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  const std::string& id = req.params.at("id");
  store::Transaction tx(db, store::TxMode::Immediate);
  auto post = load_post(db, id);
  if (!post) return post_not_found();
  db.prepare("DELETE FROM blog_posts WHERE id = ?1").bind(1, id).run();
  // The picture file is removed only after the delete commits, so a failed delete leaves the file
  // with its row.
  tx.commit();
  remove_record_picture(ctx.settings().uploads_dir, *post);
  return http::json_reply(200, {{"deleted", true}});
}

http::Response upload_post_image(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  const std::string& id = req.params.at("id");
  // This check runs before the upload is received, so no file is taken in for an unknown article.
  // It repeats inside the transaction in case the article was deleted meanwhile.
  if (!load_post(db, id)) return post_not_found();
  auto image = receive_image(req, ctx.settings().uploads_dir, "image", "blog", kMaxSiteImageBytes);
  if (!image) return image.error();
  store::Transaction tx(db, store::TxMode::Immediate);
  auto before = load_post(db, id);
  if (!before) return post_not_found();
  db.prepare("UPDATE blog_posts SET image_path = ?2, updated_at = ?3 WHERE id = ?1")
      .bind(1, id).bind(2, image->path).bind(3, core::now_ms()).run();
  json out = *load_post(db, id);
  tx.commit();
  // The new file is marked kept only after the row points to it and the commit is done. The old
  // picture, read from the row before the update, is removed last.
  image->file.keep();
  remove_record_picture(ctx.settings().uploads_dir, *before);
  return http::json_reply(200, out);
}

// The column order matches the indices review_json reads.
constexpr std::string_view kReviewColumns = "id, name, car, rating, text, verified, active, sort_order";

json review_json(const store::Statement& row) {
  return {{"id", row.text(0)},         {"name", row.text(1)},
          {"car", row.text(2)},        {"rating", row.integer(3)},
          {"text", row.text(4)},       {"verified", row.integer(5) != 0},
          {"active", row.integer(6) != 0}, {"sortOrder", row.integer(7)}};
}

std::optional<json> load_review(store::Connection& db, const std::string& id) {
  auto query = db.prepare("SELECT " + std::string(kReviewColumns) + " FROM homepage_reviews WHERE id = ?1");
  query.bind(1, id);
  if (!query.step()) return std::nullopt;
  return review_json(query);
}

http::Response review_not_found() { return http::error_reply(404, "REVIEW_NOT_FOUND"); }

http::Response list_reviews(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  // Reviews are ordered by sort order, then creation time, then id.
  auto query = db.prepare("SELECT " + std::string(kReviewColumns) +
                          " FROM homepage_reviews ORDER BY sort_order, created_at, id");
  json out = json::array();
  while (query.step()) out.push_back(review_json(query));
  return http::json_reply(200, out);
}

struct ReviewFields {
  std::optional<std::string> name;
  std::optional<std::string> car;
  std::optional<std::int64_t> rating;
  std::optional<std::string> text;
  std::optional<bool> verified;
  std::optional<bool> active;
  std::optional<std::int64_t> sort_order;
};

// A given rating must be a whole number from 1 to 5, and a given name or text needs a non-blank
// character.
kcrm::Result<ReviewFields, http::Response> read_review(const json& body) {
  ContentFields fields(body);
  ReviewFields out{fields.text("name", 120, 1),   fields.text("car", 120),     fields.integer("rating", 1, 5),
                   fields.text("text", 4000, 1),  fields.boolean("verified"), fields.boolean("active"),
                   fields.order("sortOrder")};
  if (!fields.ok()) return kcrm::Failure<http::Response>{fields.error()};
  return out;
}

http::Response create_review(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  // name and text are required only on creation, because read_review leaves them optional for
  // patching.
  ContentFields required(body);
  required.require("name");
  required.require("text");
  if (!required.ok()) return required.error();
  auto fields = read_review(body);
  if (!fields) return fields.error();
  std::string id = core::new_uuid();
  store::Transaction tx(db, store::TxMode::Immediate);
  // Absent fields take defaults: empty car, rating 5, verified and active true, and sort order 0.
  db.prepare(
        "INSERT INTO homepage_reviews (id, name, car, rating, text, verified, active, sort_order, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
      .bind(1, id).bind(2, *fields->name).bind(3, fields->car.value_or("")).bind(4, fields->rating.value_or(5))
      .bind(5, *fields->text).bind(6, fields->verified.value_or(true)).bind(7, fields->active.value_or(true))
      .bind(8, fields->sort_order.value_or(0)).bind(9, core::now_ms())
      .run();
  json out = *load_review(db, id);
  tx.commit();
  return http::json_reply(201, out);
}

http::Response update_review(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  auto fields = read_review(body);
  if (!fields) return fields.error();
  const std::string& id = req.params.at("id");
  store::Transaction tx(db, store::TxMode::Immediate);
  // The update runs without an existence check. An unknown id matches no row and is caught by the
  // reload below, which returns 404 before the commit.
  db.prepare(
        "UPDATE homepage_reviews SET name = COALESCE(?2, name), car = COALESCE(?3, car), rating = COALESCE(?4, rating), "
        "text = COALESCE(?5, text), verified = COALESCE(?6, verified), active = COALESCE(?7, active), "
        "sort_order = COALESCE(?8, sort_order) WHERE id = ?1")
      .bind(1, id).bind(2, fields->name).bind(3, fields->car).bind(4, fields->rating).bind(5, fields->text)
      .bind(6, fields->verified).bind(7, fields->active).bind(8, fields->sort_order)
      .run();
  auto out = load_review(db, id);
  if (!out) return review_not_found();
  tx.commit();
  return http::json_reply(200, *out);
}

http::Response delete_review(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  // changes() counts the rows this DELETE removed, so 0 means no review had that id.
  db.prepare("DELETE FROM homepage_reviews WHERE id = ?1").bind(1, req.params.at("id")).run();
  if (db.changes() == 0) return review_not_found();
  return http::json_reply(200, {{"deleted", true}});
}

}  // namespace

void register_admin_blog_routes(http::Router& router, ApiContext& ctx) {
  router.get("/admin/blog-posts", admin_route(ctx, Body::None, list_posts));
  router.post("/admin/blog-posts", admin_route(ctx, Body::JsonObject, create_post));
  router.patch("/admin/blog-posts/:id", admin_route(ctx, Body::JsonObject, update_post));
  router.del("/admin/blog-posts/:id", admin_route(ctx, Body::None, delete_post));
  router.post("/admin/blog-posts/:id/image", admin_route(ctx, Body::None, upload_post_image));
  router.get("/admin/homepage-reviews", admin_route(ctx, Body::None, list_reviews));
  router.post("/admin/homepage-reviews", admin_route(ctx, Body::JsonObject, create_review));
  router.patch("/admin/homepage-reviews/:id", admin_route(ctx, Body::JsonObject, update_review));
  router.del("/admin/homepage-reviews/:id", admin_route(ctx, Body::None, delete_review));
}

}  // namespace crmapi::api
