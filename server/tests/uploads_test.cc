/*
 * Tests the files made by write_upload. One that is never kept is removed when its handle goes out
 * of scope. One kept after a move stays, with no ".part" file left over. A write that cannot make
 * its folder fails and leaves the blocking file as it was.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "api/uploads.h"

namespace crmapi {
namespace {

namespace fs = std::filesystem;

class Uploads : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "crmapi-uploads-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path root_;
};

TEST_F(Uploads, KeptFileStaysAndAnUnkeptOneGoes) {
  {
    auto dropped = api::write_upload(root_, "orders/s1/a.png", "PNG");
    ASSERT_TRUE(dropped);
    EXPECT_EQ(read(root_ / "orders/s1/a.png"), "PNG");
    auto written = api::write_upload(root_, "orders/s1/b.jpg", "JPG");
    ASSERT_TRUE(written);
    api::UploadedFile moved(std::move(*written));  // as a stored image carries it out of store_image
    // Only the moved-to handle is kept; a.png's handle is dropped unkept at the closing brace.
    moved.keep();
  }
  EXPECT_FALSE(fs::exists(root_ / "orders/s1/a.png"));
  EXPECT_EQ(read(root_ / "orders/s1/b.jpg"), "JPG");
  EXPECT_FALSE(fs::exists(root_ / "orders/s1/b.jpg.part"));
}

TEST_F(Uploads, RefusedWriteLeavesNothing) {
  // A plain file named avatars stands where the avatars folder would have to be created.
  std::ofstream(root_ / "avatars") << "a file where the folder should be";
  EXPECT_FALSE(api::write_upload(root_, "avatars/x.png", "PNG"));
  EXPECT_EQ(read(root_ / "avatars"), "a file where the folder should be");
}

}  // namespace
}  // namespace crmapi
