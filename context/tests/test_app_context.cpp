/*
 * Checks the application context that build_app_context assembles from the embedded asset table:
 * its package metadata, icons, page scripts, pattern kind, configuration, assets and command
 * authority. The fixture builds one context for the whole suite, and every test reads it through
 * context(). Building a second context and comparing it with the first shows that the build is
 * repeatable. The last test decodes the bundled 32x32 PNG with libpng and compares it byte for
 * byte with the compiled-in window icon.
 */
#include <gtest/gtest.h>
#include <png.h>

#include "build_settings.h"
#include "context/app_config.h"
#include "context/app_context.h"
#include "context/default_capability.h"
#include "framework/page_scripts/global_api_scripts.h"

namespace mirel {
namespace {

using namespace kestrel;  // the context's types are the framework's

class AppContextTest : public ::testing::Test {
 protected:
  // The context is created once per suite and freed in TearDownTestSuite. Tests read it through a
  // const reference, so none of them changes what the others see.
  static void SetUpTestSuite() {
    context_ = new AppContext(build_app_context(embedded_asset_table()));
  }
  static void TearDownTestSuite() { delete context_; }
  static const AppContext& context() { return *context_; }
  static AppContext* context_;
};
AppContext* AppContextTest::context_ = nullptr;

TEST_F(AppContextTest, TwoBuildsAreEqual) {
  EXPECT_EQ(build_app_context(embedded_asset_table()), context());
}

TEST_F(AppContextTest, PackageDescriptor) {
  const PackageDescriptor& p = context().package;
  EXPECT_EQ(p.display_name, "Mirelhub Desktop");
  EXPECT_EQ(p.semantic_version, (SemanticVersion{1, 0, 7, {}, {}}));
  EXPECT_EQ(p.semantic_version.to_string(), "1.0.7");
  EXPECT_EQ(p.authors, "Dravik Intelligence Limited");
  EXPECT_EQ(p.description, "Mirelhub Desktop \xE2\x80\x94 native mail client shell");
  // size counts bytes, not characters. The dash is a three-byte UTF-8 sequence, so the
  // 43-character text is 45 bytes long.
  EXPECT_EQ(p.description.size(), 45u);
  EXPECT_EQ(p.package_name, "mirel-desktop");
}

TEST_F(AppContextTest, IconsScriptsPatternAndParts) {
  EXPECT_FALSE(context().app_icon.has_value());
  EXPECT_FALSE(context().tray_image.has_value());
  ASSERT_TRUE(context().window_icon.has_value());
  const Image& icon = *context().window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // Four bytes per pixel: 32 × 32 × 4 = 4096.
  EXPECT_EQ(icon.rgba.size(), 4096u);
  EXPECT_TRUE(icon.owned.empty());  // refers to the compiled-in pixels

  ASSERT_TRUE(context().global_api_scripts.has_value());
  const auto scripts = *context().global_api_scripts;
  EXPECT_EQ(scripts.size(), 7u);
  EXPECT_EQ(scripts.data(), kestrel::global_api_scripts().data());  // referred to, not copied

  EXPECT_EQ(context().pattern, PatternKind::brownfield);
  EXPECT_EQ(context().config, make_app_config());
  EXPECT_EQ(context().assets, embedded_asset_table());
  EXPECT_TRUE(context().assets.get("/index.html").has_value());
  EXPECT_EQ(context().authority, build_command_authority(build::kServiceDomain));
}

// The compiled-in pixels are those of icons/32x32.png, and show the picture:
// rounded (partly transparent) corners around an opaque dark square.
TEST_F(AppContextTest, WindowIconComesFromTheBundlePng) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, MIREL_SOURCE_DIR "/icons/32x32.png"));
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // A row stride of 0 lets libpng use the packed RGBA stride, which fits the buffer sized by
  // PNG_IMAGE_SIZE.
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  const Image& icon = *context().window_icon;
  EXPECT_TRUE(std::ranges::equal(icon.rgba, pixels));

  // Pixel (x, y) starts at byte (y * 32 + x) * 4, with alpha at offset 3. For (2, 16) that is (16
  // * 32 + 2) * 4 = 2056.
  const auto at = [&](int x, int y) { return &icon.rgba[(y * 32 + x) * 4]; };
  // Both corner pixels must be partly transparent, with alpha below 255.
  EXPECT_LT(at(0, 0)[3], 255);
  EXPECT_LT(at(31, 31)[3], 255);
  const uint8_t* edge = at(2, 16);  // the dark ground
  EXPECT_EQ(edge[3], 255);
  EXPECT_NEAR(edge[0], 0x14, 4);
  EXPECT_NEAR(edge[1], 0x20, 4);
  EXPECT_NEAR(edge[2], 0x1c, 4);
  const uint8_t* teal = at(12, 12);
  EXPECT_NEAR(teal[0], 0x0f, 8);
  EXPECT_NEAR(teal[1], 0x76, 8);
  EXPECT_NEAR(teal[2], 0x6e, 8);
}

}  // namespace
}  // namespace mirel
