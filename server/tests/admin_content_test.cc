/*
 * Checks the admin content endpoints: footer pages, popular services with their work
 * subcategories, blog posts, homepage reviews, record pictures and the stored map keys. It also
 * calls the link and picture-removal helpers directly. JSON calls go through AdminCaller. Picture
 * uploads are built here by hand as a multipart body, because AdminCaller::call always sends JSON.
 * Tests create their own records in the shared World, and most delete them at the end, so the
 * public lists other tests read are not left changed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "api/admin_content.h"
#include "tests/admin_fixture.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// This is a small PNG body: the eight signature bytes of a PNG file followed by 40 filler bytes.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(40, '\x02');

// The boundary "AB" must match the one named in upload's Content-Type header, or the server cannot
// find the "image" part.
std::string image_form(const std::string& data) {
  return "--AB\r\nContent-Disposition: form-data; name=\"image\"; filename=\"card.png\"\r\nContent-Type: image/png\r\n\r\n" +
         data + "\r\n--AB--\r\n";
}

Reply upload(const AdminCaller& admin, const std::string& path, const std::string& data) {
  // This goes straight to the client so that a multipart body can carry the admin token.
  return admin.client.send("POST", path, image_form(data),
                           {"Authorization: Bearer " + admin.token, "Content-Type: multipart/form-data; boundary=AB"});
}

// A footer page of its own.
std::string new_page(World& world) {
  // The row is written straight to the database. Its slug comes from the first eight characters of
  // the new id, so pages from earlier runs do not collide with it.
  std::string id = core::new_uuid();
  auto lease = world.db().lease();
  lease->prepare("INSERT INTO site_pages (id, slug, title, content, updated_at) VALUES (?1, ?2, 'Страница', '', 0)")
      .bind(1, id).bind(2, "page-" + id.substr(0, 8)).run();
  return id;
}

// Only two kinds of link are allowed: paths that begin with a single slash, and http or https URLs
// that have a host. Schemes are refused whatever their case. Scheme-relative "//", a backslash
// after the slash, spaces or Cyrillic in a path, bare host names, and URLs with an empty host are
// all refused.
TEST(SiteLinks, OnlyTheWebAndSitePathsAreLinks) {
  struct Case {
    const char* link;
    bool allowed;
  } cases[] = {
      {"/services", true},
      {"/", true},
      {"https://kalderovin.example/terms?a=1#b", true},
      {"http://example.ru", true},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"//evil.example/path", false},
      {"www.example.ru", false},
      {"ftp://example.ru/file", false},
      {"https://", false},
      {"https:///path", false},
      {"/путь с пробелом", false},
      {"/\\evil.example", false},
      {"mailto:info@example.ru", false},
  };
  for (const Case& c : cases) EXPECT_EQ(api::is_allowed_link(c.link), c.allowed) << c.link;
}

TEST(SitePages, LinksOtherThanWebOrSitePathsAreRefusedAndTextsKeptAsTyped) {
  AdminCaller admin;
  std::string id = new_page(admin.world);
  const std::string path = "/admin/site-pages/" + id;
  // Each bad link is refused in each of the two link fields, even when it comes with a valid title
  // change. The title change is not applied then either.
  for (const char* bad : {"javascript:alert(1)", "data:text/html,x", "//evil.example", "www.example.ru"}) {
    for (const char* field : {"ctaHref", "secondaryHref"}) {
      Reply reply = admin.call("PATCH", path, {{"title", "Изменено"}, {field, bad}});
      EXPECT_EQ(reply.status, 400) << field << " " << bad;
      EXPECT_EQ(reply.json()["error"], "BAD_LINK") << field << " " << bad;
    }
  }
  // Markup is stored exactly as typed, with no escaping or stripping on save.
  const std::string hostile = "<script>alert(1)</script><img src=x onerror=alert(2)> <a href=\"javascript:x\">ссылка</a>";
  Reply saved = admin.call("PATCH", path,
                           {{"title", "  " + hostile},
                            {"content", hostile + "\n\n## Раздел\n- пункт\n"},
                            {"eyebrow", "   "},
                            {"summary", "  Кратко  "},
                            {"ctaLabel", "Найти"},
                            {"ctaHref", " /services "},
                            {"secondaryHref", "https://example.ru/contacts"},
                            {"sortOrder", 5}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  json page = saved.json();
  // The title keeps its leading spaces. Summary and ctaHref are trimmed, ctaHref before its check,
  // and an eyebrow made only of spaces becomes null.
  EXPECT_EQ(page["title"], "  " + hostile);
  EXPECT_EQ(page["content"], hostile + "\n\n## Раздел\n- пункт\n");
  EXPECT_TRUE(page["eyebrow"].is_null());
  EXPECT_EQ(page["summary"], "Кратко");
  EXPECT_EQ(page["ctaHref"], "/services");
  EXPECT_EQ(page["sortOrder"], 5);

  // A PATCH changes only the fields it names.
  Reply hidden = admin.call("PATCH", path, {{"active", false}});
  ASSERT_EQ(hidden.status, 200);
  EXPECT_EQ(hidden.json()["active"], false);
  EXPECT_EQ(hidden.json()["title"], "  " + hostile);  // only the box changed
  // A non-numeric sortOrder is refused. An unknown page id gives 404.
  EXPECT_EQ(admin.call("PATCH", path, {{"sortOrder", "abc"}}).status, 400);
  EXPECT_EQ(admin.call("PATCH", "/admin/site-pages/" + core::new_uuid(), {{"active", true}}).status, 404);
}

TEST(PopularServices, IconKeysComeFromTheTableAndPicturesThroughUploads) {
  AdminCaller admin;
  struct Case {
    const char* icon;
    long status;
  } cases[] = {{"wrench", 201}, {"transmission", 201}, {"search", 201}, {"rocket", 400}, {"", 400}};
  for (const Case& c : cases) {
    Reply reply = admin.call("POST", "/admin/popular-services",
                             {{"title", "Услуга"}, {"price", "от 1 500 ₽"}, {"sortOrder", 100}, {"iconKey", c.icon}, {"active", true}});
    EXPECT_EQ(reply.status, c.status) << c.icon << " " << reply.body;
    if (c.status == 400) {
      EXPECT_EQ(reply.json()["error"], "UNKNOWN_ICON") << c.icon;
    }
    // Each accepted service is deleted at once so that it does not stay on the shared public list.
    if (reply.status == 201) admin.call("DELETE", "/admin/popular-services/" + reply.json()["id"].get<std::string>());
  }
  // A title is required.
  EXPECT_EQ(admin.call("POST", "/admin/popular-services", {{"price", "от 1 ₽"}}).status, 400);

  Reply created = admin.call("POST", "/admin/popular-services", {{"title", "Кузовной ремонт"}, {"price", "от 5 000 ₽"}});
  ASSERT_EQ(created.status, 201);
  std::string id = created.json()["id"];
  // When no icon is given, the service gets "wrench".
  EXPECT_EQ(created.json()["iconKey"], "wrench");
  Reply pictured = upload(admin, "/admin/popular-services/" + id + "/image", kPng);
  ASSERT_EQ(pictured.status, 200) << pictured.body;
  std::string image = pictured.json()["imagePath"];
  // rfind at position 0 tests for a prefix: site pictures are served from under /uploads/site/.
  ASSERT_EQ(image.rfind("/uploads/site/", 0), 0u) << image;
  // The public path maps onto the uploads folder once its "/uploads/" prefix is removed.
  EXPECT_TRUE(std::filesystem::exists(admin.world.uploads() / image.substr(std::string("/uploads/").size())));
  // A body that is not an image is refused with 415.
  EXPECT_EQ(upload(admin, "/admin/popular-services/" + id + "/image", "не картинка").status, 415);
  admin.call("DELETE", "/admin/popular-services/" + id);
}

TEST(PopularServices, RemovingWorkRemovesTheStationsPricesForIt) {
  AdminCaller admin;
  OwnStation station;
  std::string token = station.sign_in();
  Reply service = admin.call("POST", "/admin/popular-services",
                             {{"title", "Электрика"}, {"price", "от 900 ₽"}, {"iconKey", "electric"}});
  ASSERT_EQ(service.status, 201);
  std::string service_id = service.json()["id"];
  std::string kept;
  std::string removed;
  // The pointer tells the two subcategories apart. It picks each one's title and the string that
  // receives its id.
  for (std::string* sub : {&kept, &removed}) {
    Reply added = admin.call("POST", "/admin/popular-services/" + service_id + "/subcategories",
                             {{"title", sub == &kept ? "Замена ламп" : "Замена генератора"}, {"sortOrder", 100}, {"active", true}});
    ASSERT_EQ(added.status, 201) << added.body;
    *sub = added.json()["id"];
  }
  // A one-letter title padded with spaces is refused.
  EXPECT_EQ(admin.call("POST", "/admin/popular-services/" + service_id + "/subcategories", {{"title", " я "}}).status, 400);
  Reply keywords = admin.call("PATCH", "/admin/service-subcategories/" + removed,
                              {{"searchTerms", "  генератор, зарядка  "}, {"sortOrder", 5}});
  ASSERT_EQ(keywords.status, 200);
  // The search terms are trimmed only at their ends.
  EXPECT_EQ(keywords.json()["searchTerms"], "генератор, зарядка");

  // The station offers the new service and prices both kinds of work.
  Reply prices = station.call(token, "PUT", "/partner/service-prices",
                              {{"items", json::array({{{"subcategoryId", kept}, {"priceRub", 700}},
                                                      {{"subcategoryId", removed}, {"priceRub", 9000}},
                                                      {{"subcategoryId", "sub-oil"}, {"priceRub", 1500}}})}});
  ASSERT_EQ(prices.status, 200) << prices.body;
  {
    auto lease = station.world.db().lease();
    // The profile is set straight in the database to list both the existing service and the new
    // one, so the removal of the new id from the profile can be checked.
    lease->prepare("UPDATE partner_accounts SET service_ids = json_array('svc-brakes', ?2) WHERE station_id = ?1")
        .bind(1, station.id).bind(2, service_id).run();
  }

  ASSERT_EQ(admin.call("DELETE", "/admin/service-subcategories/" + removed).status, 200);
  json left = station.call(token, "GET", "/partner/service-prices").json();
  // Deleting one subcategory deletes only its own price: two of the three prices remain.
  ASSERT_EQ(left.size(), 2u) << left;
  for (const json& price : left) EXPECT_NE(price["subcategoryId"], removed);
  EXPECT_EQ(admin.call("DELETE", "/admin/service-subcategories/" + removed).status, 404);

  // Removing the service takes its remaining work, their prices and the service from profiles.
  ASSERT_EQ(admin.call("DELETE", "/admin/popular-services/" + service_id).status, 200);
  left = station.call(token, "GET", "/partner/service-prices").json();
  ASSERT_EQ(left.size(), 1u) << left;
  EXPECT_EQ(left[0]["subcategoryId"], "sub-oil");
  // Deleting the service also drops its id from the station's service list and keeps the rest.
  EXPECT_EQ(station.scalar("SELECT service_ids FROM partner_accounts WHERE station_id = ?1"), "[\"svc-brakes\"]");
  for (const json& s : station.call(token, "GET", "/popular-services").json()) EXPECT_NE(s["id"], service_id);
}

TEST(PopularServices, HiddenServicesAndWorkStayOffTheSite) {
  AdminCaller admin;
  Reply service = admin.call("POST", "/admin/popular-services", {{"title", "Тюнинг"}, {"price", "от 3 000 ₽"}});
  ASSERT_EQ(service.status, 201);
  std::string id = service.json()["id"];
  Reply sub = admin.call("POST", "/admin/popular-services/" + id + "/subcategories", {{"title", "Установка сигнализации"}});
  ASSERT_EQ(sub.status, 201);
  // This reads the public list without a token. It returns null when the service is not listed.
  auto on_site = [&] {
    for (const json& s : admin.world.client().get("/popular-services").json()) {
      if (s["id"] == id) return s;
    }
    return json(nullptr);
  };
  EXPECT_EQ(on_site()["subcategories"].size(), 1u);
  ASSERT_EQ(admin.call("PATCH", "/admin/service-subcategories/" + sub.json()["id"].get<std::string>(), {{"active", false}})
                .status,
            200);
  // A hidden subcategory disappears from the public service, and a hidden service disappears from
  // the public list altogether.
  EXPECT_EQ(on_site()["subcategories"].size(), 0u);
  ASSERT_EQ(admin.call("PATCH", "/admin/popular-services/" + id, {{"active", false}}).status, 200);
  EXPECT_TRUE(on_site().is_null());
  Reply listed = admin.call("GET", "/admin/popular-services");
  bool seen = false;
  for (const json& s : listed.json()) seen = seen || s["id"] == id;
  EXPECT_TRUE(seen);  // administrators still see it
  admin.call("DELETE", "/admin/popular-services/" + id);
}

TEST(BlogPosts, SlugsAreUniqueAndMadeFromTheTitleWhenNotGiven) {
  AdminCaller admin;
  const std::string title = "Замена масла зимой " + core::new_uuid().substr(0, 4);
  Reply first = admin.call("POST", "/admin/blog-posts",
                           {{"title", title}, {"excerpt", "Коротко"}, {"content", "Текст"}, {"sortOrder", 1}, {"active", true}});
  ASSERT_EQ(first.status, 201) << first.body;
  std::string slug = first.json()["slug"];
  // The slug is transliterated from the Cyrillic title. Only the prefix is checked, because the
  // title ends with random characters.
  EXPECT_EQ(slug.rfind("zamena-masla-zimoy-", 0), 0u) << slug;
  Reply second = admin.call("POST", "/admin/blog-posts", {{"title", title}, {"excerpt", "Ещё"}});
  ASSERT_EQ(second.status, 201);
  // A second post with the same title gets the next free suffix, "-2".
  EXPECT_EQ(second.json()["slug"], slug + "-2");

  const std::string second_path = "/admin/blog-posts/" + second.json()["id"].get<std::string>();
  struct Case {
    json body;
    long status;
    const char* error;
  } cases[] = {
      {{{"slug", slug}}, 409, "SLUG_TAKEN"},
      {{{"slug", "Заглавные"}}, 400, "BAD_SLUG"},
      {{{"slug", "two--hyphens"}}, 400, "BAD_SLUG"},
      {{{"slug", "../etc"}}, 400, "BAD_SLUG"},
      {{{"slug", slug + "-new"}, {"sortOrder", 3}}, 200, nullptr},
  };
  for (const Case& c : cases) {
    Reply reply = admin.call("PATCH", second_path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.body << " " << reply.body;
    if (c.error) {
      EXPECT_EQ(reply.json()["error"], c.error) << c.body;
    }
  }
  Reply picture = upload(admin, second_path + "/image", kPng);
  ASSERT_EQ(picture.status, 200) << picture.body;
  // The upload returns the whole record, including the slug changed above.
  EXPECT_EQ(picture.json()["slug"], slug + "-new");
  EXPECT_EQ(picture.json()["imagePath"].get<std::string>().rfind("/uploads/blog/", 0), 0u);
  for (const json& post : {first.json(), second.json()}) {
    EXPECT_EQ(admin.call("DELETE", "/admin/blog-posts/" + post["id"].get<std::string>()).status, 200);
  }
  // Both posts are gone, so a repeat delete gives 404.
  EXPECT_EQ(admin.call("DELETE", second_path).status, 404);
}

TEST(SitePictures, LeaveTheDiskWithTheirRecordOrWhenReplaced) {
  AdminCaller admin;
  struct Kind {
    const char* collection;
    json body;
  } kinds[] = {
      {"/admin/popular-services", {{"title", "Шиномонтаж"}, {"price", "от 800 ₽"}}},
      {"/admin/blog-posts", {{"title", "Зимние шины " + core::new_uuid().substr(0, 6)}, {"excerpt", "Коротко"}}},
  };
  // This maps a reply's imagePath onto the file under the uploads folder.
  auto file_of = [&](const Reply& reply) {
    return admin.world.uploads() / reply.json()["imagePath"].get<std::string>().substr(std::string("/uploads/").size());
  };
  for (const Kind& kind : kinds) {
    Reply created = admin.call("POST", kind.collection, kind.body);
    ASSERT_EQ(created.status, 201) << kind.collection << " " << created.body;
    const std::string path = std::string(kind.collection) + "/" + created.json()["id"].get<std::string>();
    Reply first = upload(admin, path + "/image", kPng);
    ASSERT_EQ(first.status, 200) << kind.collection << " " << first.body;
    Reply second = upload(admin, path + "/image", kPng);
    ASSERT_EQ(second.status, 200) << kind.collection << " " << second.body;
    // Uploading a new picture removes the previous file from disk.
    EXPECT_FALSE(std::filesystem::exists(file_of(first))) << kind.collection << ": the replaced picture";
    ASSERT_TRUE(std::filesystem::exists(file_of(second))) << kind.collection;

    EXPECT_EQ(admin.call("DELETE", path).status, 200) << kind.collection;
    // Deleting the record removes its current picture.
    EXPECT_FALSE(std::filesystem::exists(file_of(second))) << kind.collection << ": the deleted record's picture";
    EXPECT_EQ(admin.call("DELETE", path).status, 404) << kind.collection;
  }
}

TEST(SitePictures, OnlyFilesUnderTheUploadsFolderAreRemoved) {
  AdminCaller admin;
  const std::filesystem::path uploads = admin.world.uploads();
  // One file is put just outside the uploads folder and one inside it. Each name is unique, so
  // runs do not clash.
  const std::filesystem::path outside = uploads.parent_path() / ("outside-" + core::new_uuid() + ".png");
  const std::filesystem::path inside = uploads / "site" / ("kept-" + core::new_uuid() + ".png");
  std::filesystem::create_directories(inside.parent_path());
  for (const auto& file : {outside, inside}) std::ofstream(file) << "picture";
  const std::string escaping = "/uploads/../" + outside.filename().string();
  const std::string elsewhere = "/images/" + inside.filename().string();
  // None of these names may remove anything. One climbs out with "..", one lies outside /uploads/,
  // and the last two name folders rather than files.
  for (const std::string& named : {escaping, elsewhere, std::string("/uploads/site"), std::string("/uploads/")}) {
    api::remove_record_picture(uploads, {{"imagePath", named}});
  }
  // With no uploads folder given, even a valid picture path is left in place.
  api::remove_record_picture(std::nullopt, {{"imagePath", "/uploads/site/" + inside.filename().string()}});
  EXPECT_TRUE(std::filesystem::exists(outside));
  EXPECT_TRUE(std::filesystem::exists(inside));
  EXPECT_TRUE(std::filesystem::is_directory(uploads / "site"));

  // Only a path under /uploads/ that resolves to a file inside the given folder is removed.
  api::remove_record_picture(uploads, {{"imagePath", "/uploads/site/" + inside.filename().string()}});
  EXPECT_FALSE(std::filesystem::exists(inside));
  // The file outside the folder is cleaned up here, because the helper refused to remove it.
  std::filesystem::remove(outside);
}

TEST(HomepageReviews, RatingsFromOneToFiveAndTextsAsTyped) {
  AdminCaller admin;
  Reply created = admin.call("POST", "/admin/homepage-reviews",
                             {{"name", "<b>Анна</b>"}, {"car", "Kia Rio"}, {"rating", 5}, {"text", "<script>x</script>"},
                              {"verified", true}, {"active", true}, {"sortOrder", 1}});
  // Name and text keep their markup, as stored.
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(created.json()["name"], "<b>Анна</b>");
  EXPECT_EQ(created.json()["text"], "<script>x</script>");
  const std::string path = "/admin/homepage-reviews/" + created.json()["id"].get<std::string>();
  struct Case {
    json body;
    long status;
  } cases[] = {{{{"rating", 0}}, 400}, {{{"rating", 6}}, 400}, {{{"rating", 4.5}}, 400},
               {{{"rating", 3}}, 200}, {{{"verified", false}}, 200}, {{{"text", "  "}}, 400}};
  for (const Case& c : cases) EXPECT_EQ(admin.call("PATCH", path, c.body).status, c.status) << c.body;
  json review = admin.call("PATCH", path, {{"active", false}}).json();
  // The state after all the cases: rating 3 and verified false from the accepted patches, and the
  // refused patches changed nothing.
  EXPECT_EQ(review["rating"], 3);
  EXPECT_EQ(review["verified"], false);
  EXPECT_EQ(review["active"], false);
  EXPECT_EQ(admin.call("DELETE", path).status, 200);
  // A deleted review can no longer be patched.
  EXPECT_EQ(admin.call("PATCH", path, {{"active", true}}).status, 404);
}

TEST(MapKeys, KeysAreSealedAndNeverComeBack) {
  AdminCaller admin;
  const std::string geocoder = "geo-" + core::new_uuid();
  const std::string browser = "maps-" + core::new_uuid();
  // A body with neither key is refused. So is a key that is blank or has spaces inside; spaces
  // around a key are trimmed.
  EXPECT_EQ(admin.call("PUT", "/admin/settings/yandex", json::object()).status, 400);
  EXPECT_EQ(admin.call("PUT", "/admin/settings/yandex", {{"geocoderKey", "   "}}).status, 400);
  EXPECT_EQ(admin.call("PUT", "/admin/settings/yandex", {{"geocoderKey", "ключ с пробелом"}}).status, 400);

  Reply saved = admin.call("PUT", "/admin/settings/yandex", {{"geocoderKey", " " + geocoder + " "}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.json()["geocoderConfigured"], true);
  saved = admin.call("PUT", "/admin/settings/yandex", {{"mapsBrowserKey", browser}});
  ASSERT_EQ(saved.status, 200);
  // Saving only the browser key keeps the geocoder key set before it. Replies give only whether
  // each key is configured.
  EXPECT_EQ(saved.json(), json({{"geocoderConfigured", true}, {"mapsBrowserConfigured", true}}));

  Reply state = admin.call("GET", "/admin/settings/yandex");
  EXPECT_EQ(state.json(), json({{"geocoderConfigured", true}, {"mapsBrowserConfigured", true}}));
  // Neither key may appear anywhere in a reply body.
  for (const Reply& reply : {saved, state}) {
    EXPECT_EQ(reply.body.find(geocoder), std::string::npos);
    EXPECT_EQ(reply.body.find(browser), std::string::npos);
  }
  // The stored value is sealed: it is not empty and does not contain the plain key. Opening it
  // with the settings' key gives back the trimmed key.
  std::string stored = scalar_text(admin.world.db(), "SELECT sealed FROM integration_secrets WHERE name = ?1",
                                   "YANDEX_GEOCODER");
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.find(geocoder), std::string::npos);
  EXPECT_EQ(admin.world.settings().supplier_key->open(stored), geocoder);
}

}  // namespace
}  // namespace crmapi::testing
