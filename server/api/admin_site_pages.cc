// The public site's footer pages: their texts, buttons with their links, order and publication.
#include <iterator>

#include <nlohmann/json.hpp>

#include "api/admin_content.h"
#include "api/admin_routes.h"
#include "core/time.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Column order is positional: page_json reads by index (sort_order is 10, active 11, updated_at
// 12), so this list and page_json must change together.
constexpr std::string_view kPageColumns =
    "id, slug, title, eyebrow, summary, content, cta_label, cta_href, secondary_label, secondary_href, sort_order, "
    "active, updated_at";

// Nullable text columns become JSON null rather than empty strings, the stored integer flag
// becomes a boolean, and the millisecond timestamp is rendered in Moscow time.
json page_json(const store::Statement& row) {
  auto text_or_null = [&](int column) { return row.is_null(column) ? json(nullptr) : json(row.text(column)); };
  return {{"id", row.text(0)},
          {"slug", row.text(1)},
          {"title", row.text(2)},
          {"eyebrow", text_or_null(3)},
          {"summary", text_or_null(4)},
          {"content", row.text(5)},
          {"ctaLabel", text_or_null(6)},
          {"ctaHref", text_or_null(7)},
          {"secondaryLabel", text_or_null(8)},
          {"secondaryHref", text_or_null(9)},
          {"sortOrder", row.integer(10)},
          {"active", row.integer(11) != 0},
          {"updatedAt", core::iso_moscow(row.integer(12))}};
}

// Returns nullopt when no page has the id; update uses it both as the existence check and to read
// the result back.
std::optional<json> load_page(store::Connection& db, const std::string& id) {
  auto query = db.prepare("SELECT " + std::string(kPageColumns) + " FROM site_pages WHERE id = ?1");
  query.bind(1, id);
  if (!query.step()) return std::nullopt;
  return page_json(query);
}

http::Response list(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  // Pages with equal sort_order fall back to slug order, so the listing is deterministic.
  auto query = db.prepare("SELECT " + std::string(kPageColumns) + " FROM site_pages ORDER BY sort_order, slug");
  json out = json::array();
  while (query.step()) out.push_back(page_json(query));
  return http::json_reply(200, out);
}

// Any of the page's fields; only those given change.
http::Response update(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  // Every field is read before fields.ok() is checked, so nothing is written unless all of them
  // passed.
  ContentFields fields(body);
  auto title = fields.text("title", 200, 1);
  auto content = fields.text("content", 100'000);
  auto eyebrow = fields.trimmed_or_null("eyebrow", 200);
  auto summary = fields.trimmed_or_null("summary", 2000);
  auto cta_label = fields.trimmed_or_null("ctaLabel", 100);
  auto cta_href = fields.link("ctaHref");
  auto secondary_label = fields.trimmed_or_null("secondaryLabel", 100);
  auto secondary_href = fields.link("secondaryHref");
  auto sort_order = fields.order("sortOrder");
  auto active = fields.boolean("active");
  if (!fields.ok()) return fields.error();

  const std::string& id = req.params.at("id");
  // The write lock is taken before the existence check, so the page cannot change between the
  // check and the updates; an early return leaves the transaction uncommitted.
  store::Transaction tx(db, store::TxMode::Immediate);
  if (!load_page(db, id)) return http::error_reply(404, "PAGE_NOT_FOUND");
  // The column name is concatenated into the SQL, so only the fixed column literals of this
  // function may be passed.
  auto set_text = [&](const char* column, const std::optional<std::string>& value) {
    db.prepare(std::string("UPDATE site_pages SET ") + column + " = ?2 WHERE id = ?1").bind(1, id).bind(2, value).run();
  };
  if (title) set_text("title", title);
  if (content) set_text("content", content);
  // Paired by position with values below: first is the body key tested with fields.has, second the
  // column written; reordering one array without the other sends a value to the wrong column.
  const std::pair<const char*, const char*> nullable[] = {{"eyebrow", "eyebrow"},
                                                          {"summary", "summary"},
                                                          {"ctaLabel", "cta_label"},
                                                          {"ctaHref", "cta_href"},
                                                          {"secondaryLabel", "secondary_label"},
                                                          {"secondaryHref", "secondary_href"}};
  const std::optional<std::string>* values[] = {&*eyebrow, &*summary, &*cta_label,
                                                &*cta_href, &*secondary_label, &*secondary_href};
  for (std::size_t i = 0; i < std::size(nullable); ++i) {
    // Whether a column is written depends on the key being present in the body, not on its value
    // being set.
    if (fields.has(nullable[i].first)) set_text(nullable[i].second, *values[i]);
  }
  if (sort_order) {
    db.prepare("UPDATE site_pages SET sort_order = ?2 WHERE id = ?1").bind(1, id).bind(2, *sort_order).run();
  }
  if (active) db.prepare("UPDATE site_pages SET active = ?2 WHERE id = ?1").bind(1, id).bind(2, *active).run();
  // updated_at is bumped on every successful PATCH, even when the body changed no field.
  db.prepare("UPDATE site_pages SET updated_at = ?2 WHERE id = ?1").bind(1, id).bind(2, core::now_ms()).run();
  // The row was seen earlier in this same write transaction, so the reread finds it and returns
  // the stored state.
  json out = *load_page(db, id);
  tx.commit();
  return http::json_reply(200, out);
}

}  // namespace

void register_admin_site_page_routes(http::Router& router, ApiContext& ctx) {
  router.get("/admin/site-pages", admin_route(ctx, Body::None, list));
  router.patch("/admin/site-pages/:id", admin_route(ctx, Body::JsonObject, update));
}

}  // namespace crmapi::api
