// The app and path plug-ins' page commands, lexical path operations, and PNG
// decoding.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <png.h>

#include "framework/core/image.h"
#include "framework/core/path_text.h"
#include "framework/testing/test_app.h"

namespace kestrel {
namespace {

using testing::MemoryBackend;

// Calls page commands as window "main" with the service page as origin. ok() expects success and
// returns the reply's JSON; error() expects failure and returns its text.
class CoreCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = std::make_shared<MemoryBackend>();
    app = test::build_test_app(Builder(backend), backend);
  }
  Json ok(const std::string& command, Json args = Json::object()) {
    const Reply r =
        backend->call("main", command, std::move(args), std::string(test::kServicePage));
    EXPECT_TRUE(r.ok) << command << ": " << r.json;
    return *parse_json(r.json);
  }
  std::string error(const std::string& command, Json args = Json::object()) {
    const Reply r =
        backend->call("main", command, std::move(args), std::string(test::kServicePage));
    EXPECT_FALSE(r.ok) << command;
    return parse_json(r.json)->get<std::string>();
  }
  std::shared_ptr<MemoryBackend> backend;
  test::TestApp app;
};

TEST_F(CoreCommandsTest, AppCommands) {
  EXPECT_EQ(ok("plugin:app|version"), "2.3.4");
  EXPECT_EQ(ok("plugin:app|name"), "Core Test");
  EXPECT_EQ(ok("plugin:app|identifier"), test::kTestIdentifier);
  EXPECT_EQ(ok("plugin:app|framework_version"), kFrameworkVersion);
  EXPECT_EQ(ok("plugin:app|supports_multiple_windows"), true);
  EXPECT_TRUE(ok("plugin:app|bundle_type").is_null() || ok("plugin:app|bundle_type").is_string());
}

TEST_F(CoreCommandsTest, PathCommands) {
  // basename drops the given ext, so "file.txt" minus ".txt" gives "file". extname keeps only the
  // last part without its dot, so "file.tar.gz" gives "gz".
  EXPECT_EQ(ok("plugin:path|basename", {{"path", "/a/b/file.txt"}, {"ext", ".txt"}}), "file");
  EXPECT_EQ(ok("plugin:path|dirname", {{"path", "/a/b/file.txt"}}), "/a/b");
  EXPECT_EQ(ok("plugin:path|extname", {{"path", "/a/b/file.tar.gz"}}), "gz");
  EXPECT_EQ(ok("plugin:path|is_absolute", {{"path", "a/b"}}), false);
  // normalize drops "." and "b/.." and the trailing slash. join skips the empty segment and folds
  // "a/../b" to "b". resolve starts over at each absolute element, so "/x" and "y" are dropped at
  // "/z", and "w" then gives "/z/w".
  EXPECT_EQ(ok("plugin:path|normalize", {{"path", "/a/./b/../c/"}}), "/a/c");
  EXPECT_EQ(ok("plugin:path|join", {{"paths", {"a", "", "../b", "c"}}}), "b/c");
  EXPECT_EQ(ok("plugin:path|resolve", {{"paths", {"/x", "y", "/z", "w"}}}), "/z/w");
  // A leading dot does not start an extension, so ".bashrc" has none; a missing key fails with
  // both the command and the key named.
  EXPECT_EQ(error("plugin:path|extname", {{"path", "/a/.bashrc"}}), "the path has no extension");
  EXPECT_EQ(error("plugin:path|dirname", Json::object()),
            "invalid args `path` for command `dirname`: command dirname missing required key path");
}

TEST_F(CoreCommandsTest, ResolveDirectoryUsesTheXdgFolders) {
  // The XDG variables were set for this process in main() before GLib read them.
  const std::string data = g_get_user_data_dir();
  // Folders are GLib's XDG lookups plus the identifier. The base may be given by name or by
  // number, and 14 gives the same AppData folder. The appended path is normalized first, so
  // "x/../y.json" becomes "y.json"; an unknown name fails as invalid args.
  EXPECT_EQ(ok("plugin:path|resolve_directory", {{"directory", "AppData"}}),
            data + "/" + std::string(test::kTestIdentifier));
  EXPECT_EQ(ok("plugin:path|resolve_directory", {{"directory", 14}, {"path", "x/../y.json"}}),
            data + "/" + std::string(test::kTestIdentifier) + "/y.json");
  EXPECT_EQ(ok("plugin:path|resolve_directory", {{"directory", "Home"}}),
            std::string(g_get_home_dir()));
  EXPECT_EQ(ok("plugin:path|resolve_directory", {{"directory", "AppCache"}}),
            std::string(g_get_user_cache_dir()) + "/" + std::string(test::kTestIdentifier));
  EXPECT_EQ(*app.handle().app_data_dir(), data + "/" + std::string(test::kTestIdentifier));
  EXPECT_EQ(error("plugin:path|resolve_directory", {{"directory", "Nowhere"}}),
            "invalid args `directory` for command `resolve_directory`: expected a base directory");
}

TEST(PathText, LexicalOperations) {
  // The fields are input, normalize, dirname, basename and extname. dirname works on the raw text
  // ("a/./b/.." keeps its dots, "//a//b" gives "//a"), while normalize folds it. The empty path
  // and "/" have no basename, a trailing dot as in "x." is no extension, and "/../x" normalizes to
  // "/x" because the root has no parent.
  struct Case {
    std::string_view in, normalized, dirname;
    std::optional<std::string> basename, extname;
  } cases[] = {
      {"", ".", ".", std::nullopt, std::nullopt},
      {"/", "/", "/", std::nullopt, std::nullopt},
      {"a", "a", ".", "a", std::nullopt},
      {"/a/b/", "/a/b", "/a", "b", std::nullopt},
      {"../../x", "../../x", "../..", "x", std::nullopt},
      {"/../x", "/x", "/..", "x", std::nullopt},
      {"a/./b/../c.d", "a/c.d", "a/./b/..", "c.d", "d"},
      {"//a//b", "/a/b", "//a", "b", std::nullopt},
      {"x.", "x.", ".", "x.", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(path_text::normalize(c.in), c.normalized);
    EXPECT_EQ(path_text::dirname(c.in), c.dirname);
    EXPECT_EQ(path_text::basename(c.in), c.basename);
    EXPECT_EQ(path_text::extname(c.in), c.extname);
  }
}

std::vector<uint8_t> encode_png(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call only measures the encoded size; the second writes into a buffer of that size,
  // which is then trimmed to the bytes actually written.
  EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr));
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// Six RGBA pixels, 3 by 2, in 24 bytes. The first is pure red at alpha 128 and must come back as
// 255,0,0,128, not scaled by its alpha.
TEST(Image, DecodesPngToStraightRgba) {
  // Half-transparent pixels keep their colour: no premultiplication.
  const std::vector<uint8_t> pixels = {255, 0,  0,  128, 0,  255, 0,  255, 0,  0,   255, 0,
                                       10,  20, 30, 40,  50, 60,  70, 80,  90, 100, 110, 120};
  const auto decoded = image_from_png_bytes(encode_png(3, 2, pixels));
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->width, 3u);
  EXPECT_EQ(decoded->height, 2u);
  EXPECT_EQ(std::vector<uint8_t>(decoded->rgba.begin(), decoded->rgba.end()), pixels);
}

TEST(Image, ReportsTheDecodersError) {
  const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
  const auto decoded = image_from_png_bytes(garbage);
  ASSERT_FALSE(decoded);
  EXPECT_FALSE(decoded.error().empty());
  // Half of a valid file also fails, so a cut stream gives an error rather than partial pixels.
  auto truncated = encode_png(3, 2, std::vector<uint8_t>(24, 7));
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(image_from_png_bytes(truncated));
}

TEST(Image, CopiesOfAnOwningImageViewTheirOwnPixels) {
  const Image a = Image::owning({1, 2, 3, 4}, 1, 1);
  const Image b = a;
  Image c;
  c = a;
  // rgba is a view: after a copy, an assignment or a move, it must point into the new image's own
  // `owned` buffer, not the source's.
  EXPECT_EQ(b.rgba.data(), b.owned.data());
  EXPECT_EQ(c.rgba.data(), c.owned.data());
  EXPECT_EQ(a, b);
  Image d = std::move(c);
  EXPECT_EQ(d.rgba.data(), d.owned.data());
  EXPECT_EQ(d, a);
}

}  // namespace
}  // namespace kestrel

// Points HOME and the XDG data, cache and config folders into a fresh temporary directory before
// any test runs. GLib caches these folders at their first lookup, and the path tests compare
// against them.
int main(int argc, char** argv) {
  // A private XDG layout, fixed before GLib caches the folders.
  g_autofree char* root = g_dir_make_tmp("kestrel-core-XXXXXX", nullptr);
  const std::string base = root;
  g_setenv("HOME", base.c_str(), TRUE);
  g_setenv("XDG_DATA_HOME", (base + "/data").c_str(), TRUE);
  g_setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), TRUE);
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  g_rmdir(root);
  return status;
}
