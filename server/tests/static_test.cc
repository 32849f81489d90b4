/*
 * Tests for the static file routes. Files are written straight into the server's uploads and
 * updates folders through the shared World, then fetched over HTTP to check status, media type,
 * body and a nosniff header. Further cases cover the 204 answer for a missing update manifest, 404
 * and 405 answers, and a set of traversal, encoded and symlink paths that must not reach a file
 * placed beside the served folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

// Creates any missing parent folders first so tests can drop files at nested paths; the stream is
// binary so bodies compare byte for byte.
void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(StaticFiles, ServesUploadsAndUpdatesWithTheirMediaTypes) {
  World& world = World::get();
  write_file(world.uploads() / "cars/kia.jpg", "JPEG");
  // The upper-case extension still has to come back as image/png, so the media type does not
  // depend on the extension's case.
  write_file(world.uploads() / "avatars/ivan.PNG", "PNG");
  write_file(world.uploads() / "docs/act.pdf", "PDF");
  write_file(world.updates() / "crm/latest.json", R"({"version":"0.3.13"})");
  write_file(world.updates() / "crm/kalderovin-crm_0.3.13_x64-setup.exe", "MZ");
  struct Case {
    const char* path;
    const char* type;
    const char* body;
  } cases[] = {
      {"/uploads/cars/kia.jpg", "image/jpeg", "JPEG"},
      {"/uploads/avatars/ivan.PNG", "image/png", "PNG"},
      {"/uploads/docs/act.pdf", "application/pdf", "PDF"},
      {"/updates/crm/latest.json", "application/json; charset=utf-8", R"({"version":"0.3.13"})"},
      {"/updates/crm/kalderovin-crm_0.3.13_x64-setup.exe", "application/vnd.microsoft.portable-executable", "MZ"},
  };
  for (const Case& c : cases) {
    Reply reply = world.client().get(c.path);
    EXPECT_EQ(reply.status, 200) << c.path;
    EXPECT_EQ(reply.header("content-type"), c.type) << c.path;
    EXPECT_EQ(reply.body, c.body) << c.path;
    EXPECT_EQ(reply.header("x-content-type-options"), "nosniff");
  }
}

TEST(StaticFiles, MissingManifestMeansNoUpdateButOtherFilesAre404) {
  World& world = World::get();
  // A missing latest.json manifest answers 204 rather than 404; any other missing file, under
  // updates or uploads, is a plain 404.
  EXPECT_EQ(world.client().get("/updates/beta/latest.json").status, 204);
  EXPECT_EQ(world.client().get("/updates/crm/missing.exe").status, 404);
  EXPECT_EQ(world.client().get("/uploads/missing.jpg").status, 404);
  EXPECT_EQ(world.client().send("POST", "/uploads/cars/kia.jpg", "x").status, 405);
}

TEST(StaticFiles, PathsCannotLeaveTheFolder) {
  World& world = World::get();
  const std::string secret = "secret-outside-the-folder";
  write_file(world.dir() / "secret.txt", secret);
  write_file(world.uploads() / "inside.txt", "inside");
  std::error_code ec;
  // Failure to create the link lands in ec instead of throwing, so the test still runs where
  // symlinks are not allowed.
  std::filesystem::create_symlink(world.dir() / "secret.txt", world.uploads() / "link.txt", ec);
  for (const char* path : {"/uploads/../secret.txt", "/uploads/a/../../secret.txt", "/uploads/%2e%2e/secret.txt",
                           "/uploads/..%2fsecret.txt", "/uploads/%2E%2E%2Fsecret.txt", "/uploads/..%5csecret.txt",
                           "/uploads/./inside.txt", "/uploads//inside.txt", "/uploads/inside.txt%00.jpg",
                           "/uploads/link.txt", "/updates/../uploads/inside.txt", "/uploads/"}) {
    Reply reply = world.client().get(path);
    // Either refusal code is accepted; what matters is that the secret's text never appears in any
    // answer body.
    EXPECT_TRUE(reply.status == 400 || reply.status == 404) << path << " " << reply.status;
    EXPECT_EQ(reply.body.find(secret), std::string::npos) << path;
  }
  // The file inside the folder must still be served, so the refusals above are not a blanket
  // failure of the route.
  EXPECT_EQ(world.client().get("/uploads/inside.txt").body, "inside");
}

}  // namespace
}  // namespace crmapi::testing
