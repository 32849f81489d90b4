/*
 * Checks the built-in asset table made from fixture_assets. A parameterised suite requests paths
 * and expects a served path, a media type, and bytes equal to the fixture file on disk. Other
 * tests check that identical contents share one stored blob, that near-miss paths find nothing,
 * and that media types follow the extension alone. Each test builds its own AssetTable from the
 * same fixture data, so no test depends on another's state.
 */
#include <gtest/gtest.h>

#include "config/asset_table.h"
#include "support/param_cases.h"
#include "support/temp_files.h"

namespace kcrm::config {
// Declared here rather than in a header, so the test binary must link a definition that supplies
// the fixture table.
const AssetTableData& fixture_assets();
}

namespace {

using kcrm::config::AssetTable;
using kcrm::testing::shown;

// Reads the on-disk copy of a fixture asset so the served bytes can be compared with it. relative
// is a request path such as "/assets/app.js", appended unchanged to KCRM_FIXTURE_ASSETS_DIR.
std::string fixture_file(const std::string& relative) {
  return kcrm::testing::read_file(std::string(KCRM_FIXTURE_ASSETS_DIR) + relative);
}

// One row. name labels the generated test through CaseName, requested is passed to serve, and
// served and media_type are the expected answer.
struct ServeCase {
  const char* name;
  const char* requested;
  const char* served;
  const char* media_type;
};

// Lets gtest print a failing row readably, with shown rendering each string field.
void PrintTo(const ServeCase& c, std::ostream* os) {
  *os << "requested " << shown(c.requested) << ", served " << shown(c.served) << " as " << shown(c.media_type);
}

class AssetServing : public ::testing::TestWithParam<ServeCase> {};

// The rows expect this lookup order: first the exact path, then the path plus ".html" (so "/about"
// serves "/about.html"), then "/index.html" for everything else. The fallback covers the root,
// client routes, a missing image, a folder in other case and the empty path.
TEST_P(AssetServing, FollowsExactThenHtmlThenIndex) {
  const AssetTable table(kcrm::config::fixture_assets());
  const auto asset = table.serve(GetParam().requested);
  ASSERT_TRUE(asset.ok()) << asset.error();
  EXPECT_EQ(asset->path, GetParam().served);
  EXPECT_EQ(asset->media_type, GetParam().media_type);
  // Compares with the file on disk, so a row fails if the table's stored bytes differ from the
  // fixture source.
  EXPECT_EQ(asset->body, fixture_file(GetParam().served));  // bytes round-trip
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AssetServing,
    ::testing::Values(
        ServeCase{"index_page", "/index.html", "/index.html", "text/html; charset=utf-8"},
        ServeCase{"script", "/assets/app.js", "/assets/app.js", "text/javascript"},
        ServeCase{"stylesheet", "/assets/app.css", "/assets/app.css", "text/css"},
        ServeCase{"png_image", "/images/brand/mark.png", "/images/brand/mark.png", "image/png"},
        ServeCase{"svg_image", "/images/brand/logo-2024.svg", "/images/brand/logo-2024.svg", "image/svg+xml"},
        ServeCase{"page_without_extension", "/about", "/about.html", "text/html; charset=utf-8"},
        ServeCase{"root", "/", "/index.html", "text/html; charset=utf-8"},
        ServeCase{"client_route", "/orders/42/lines", "/index.html", "text/html; charset=utf-8"},
        // Addresses a screen sends the whole document to, so that the web UI starts afresh.
        ServeCase{"document_login", "/login", "/index.html", "text/html; charset=utf-8"},
        ServeCase{"document_partner", "/partner", "/index.html", "text/html; charset=utf-8"},
        ServeCase{"document_dashboard", "/dashboard", "/index.html", "text/html; charset=utf-8"},
        ServeCase{"missing_image", "/images/brand/missing.png", "/index.html", "text/html; charset=utf-8"},
        ServeCase{"folder_in_other_case", "/ASSETS/app.js", "/index.html", "text/html; charset=utf-8"},
        ServeCase{"empty_path", "", "/index.html", "text/html; charset=utf-8"}),
    kcrm::testing::CaseName{});

// Seven paths map onto six blobs because the two logo SVG paths hold identical contents. find
// returns the same pointer for both, so equal entries share one stored body.
TEST(AssetTable, StoresIdenticalContentsOnce) {
  const auto& data = kcrm::config::fixture_assets();
  const AssetTable table(data);
  EXPECT_EQ(table.size(), 7u);
  EXPECT_EQ(data.blobs.size(), 6u);
  EXPECT_EQ(table.find("/images/brand/logo.svg"), table.find("/images/brand/logo-2024.svg"));
}

// Each probe differs from a stored path by one character, a trailing space, a missing leading
// slash or an extra suffix. find must return nullptr instead of a neighbouring entry, even though
// serve falls back to the index page for such paths.
TEST(AssetTable, MissesDoNotMatchNeighbouringSlots) {
  const AssetTable table(kcrm::config::fixture_assets());
  for (const char* path : {"/index.htm", "/index.html ", "index.html", "/assets/app.j", "/assets/app.jsx", "/x"}) {
    EXPECT_EQ(table.find(path), nullptr) << path;
  }
}

// The rows show that only the extension of the last path segment counts, compared
// case-insensitively ("/P.PNG" gives image/png). No extension, or a dot only in a folder name as
// in "/dir.d/file", gives application/octet-stream.
TEST(MediaTypes, ComeFromTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a.mjs", "text/javascript"},     {"/a.json", "application/json"}, {"/favicon.ico", "image/x-icon"},
      {"/f.woff2", "font/woff2"},        {"/m.wasm", "application/wasm"}, {"/P.PNG", "image/png"},
      {"/noext", "application/octet-stream"}, {"/dir.d/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(kcrm::config::media_type_for_path(path), type) << path;
}

}  // namespace
