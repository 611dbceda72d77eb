// The web data and cache folders and the cookie database are the user's
// alone, whether new, left more open by an earlier version, or already
// private; real folders in a temporary directory, under the usual umask.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/gtk/private_files.h"

namespace kestrel::gtk {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class PrivateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kestrel-private-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    ::chmod(root_.c_str(), 0755);
    previous_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(previous_umask_);
    fs::remove_all(root_);
  }
  fs::path root_;
  mode_t previous_umask_ = 0;
};

TEST_F(PrivateFiles, FoldersAreCreatedOrTightenedToTheOwnerAndTheUmaskStays) {
  // Folder to make -> its mode before (0 = missing) -> after.
  struct Case {
    const char* path;
    mode_t before;
    mode_t after;
  };
  const Case cases[] = {
      {"new/with/parents", 0, 0700},   {"open", 0755, 0700},
      {"group-writable", 0775, 0700},  {"private", 0700, 0700},
      {"owner-read-only", 0544, 0500},
  };
  for (const Case& c : cases) {
    const fs::path path = root_ / c.path;
    if (c.before != 0) {
      fs::create_directory(path);
      ::chmod(path.c_str(), c.before);
    }
    Status made = make_private_folder(path.string());
    ASSERT_TRUE(made) << c.path << ": " << made.error();
    EXPECT_EQ(mode_of(path), c.after) << c.path;
  }
  // Created parents are private too; the folder above them is not touched.
  EXPECT_EQ(mode_of(root_ / "new"), 0700u);
  EXPECT_EQ(mode_of(root_ / "new/with"), 0700u);
  EXPECT_EQ(mode_of(root_), 0755u);
  EXPECT_EQ(::umask(022), 022u);
}

TEST_F(PrivateFiles, AFileInTheFolderPlaceIsAnErrorAndStaysAsItWas) {
  const fs::path path = root_ / "taken";
  std::ofstream(path) << "x";
  ::chmod(path.c_str(), 0644);
  Status made = make_private_folder(path.string());
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().find(path.string()), std::string::npos) << made.error();
  EXPECT_EQ(mode_of(path), 0644u);
  EXPECT_FALSE(make_private_folder((path / "below").string()));
}

TEST_F(PrivateFiles, TheFileIsCreatedEmptyOrKeepsItsContentWithOnlyOwnerAccess) {
  const fs::path fresh = root_ / "cookies.sqlite";
  ASSERT_TRUE(make_private_file(fresh.string()));
  EXPECT_EQ(mode_of(fresh), 0600u);
  EXPECT_EQ(fs::file_size(fresh), 0u);

  const fs::path earlier = root_ / "earlier.sqlite";
  std::ofstream(earlier) << "session";
  ::chmod(earlier.c_str(), 0644);
  ASSERT_TRUE(make_private_file(earlier.string()));
  EXPECT_EQ(mode_of(earlier), 0600u);
  std::ifstream in(earlier);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "session");

  Status missing_folder = make_private_file((root_ / "absent" / "cookies.sqlite").string());
  ASSERT_FALSE(missing_folder);
  EXPECT_NE(missing_folder.error().find("absent"), std::string::npos) << missing_folder.error();
}

}  // namespace
}  // namespace kestrel::gtk
