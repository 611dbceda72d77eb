/*
 * Checks the embedded asset table that serves the bundled page, the bundled icon files and the
 * start-up failure path. get returns the decompressed bytes, and only for an exact key. iterate
 * exposes the stored compressed entries. The expected page bytes, with CRLF line ends, are kept
 * here and compared both with the table and with the file on disk. The icon checks read each
 * file's header fields straight from its bytes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "context/start_up_failure.h"
#include "framework/assets/embedded_assets.h"

namespace mirel {
namespace {

using namespace kestrel;  // the context's types are the framework's

// Every line ends in CRLF, which makes the text 231 bytes, the size the table must give back.
const std::string kFallbackPage =
    "<!doctype html>\r\n"
    "<html lang=\"en\">\r\n"
    "  <head>\r\n"
    "    <meta charset=\"UTF-8\" />\r\n"
    "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\" />\r\n"
    "    <title>Mirelhub Desktop</title>\r\n"
    "  </head>\r\n"
    "  <body>\r\n"
    "  </body>\r\n"
    "</html>\r\n";

// Reads a whole file as raw bytes. A file that cannot be opened gives an empty vector, which the
// following size checks then catch.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(EmbeddedAssetTable, GetsTheFallbackPageByItsExactKey) {
  const EmbeddedAssetTable table = embedded_asset_table();
  table.prepare();
  const auto page = table.get("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->size(), 231u);
  EXPECT_EQ(*page, bytes(kFallbackPage));
  EXPECT_EQ(*page, read_file(MIREL_SOURCE_DIR "/dist/index.html"));

  // Keys must match exactly. A missing leading slash, another suffix, a trailing slash, a case
  // change, the empty key and the root key all miss the page.
  for (std::string_view key :
       {"index.html", "/index.htm", "/index.html/", "/INDEX.HTML", "", "/"}) {
    EXPECT_FALSE(table.get(key).has_value()) << key;
  }
  // The 12-byte view carries a trailing NUL, so the lookup must compare whole lengths rather than
  // stop at the NUL.
  EXPECT_FALSE(table.get(std::string_view("/index.html\0", 12)).has_value());
}

TEST(EmbeddedAssetTable, IteratesOneCompressedPairAndHasNoPolicyHashes) {
  const EmbeddedAssetTable table = embedded_asset_table();
  const auto assets = table.iterate();
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_EQ(assets[0].key, "/index.html");
  // Stored compressed: smaller than the page, and it decompresses to it.
  EXPECT_LT(assets[0].compressed.size(), 231u);
  EXPECT_EQ(brotli_decompress(assets[0].compressed), bytes(kFallbackPage));

  EXPECT_TRUE(table.policy_hashes("/index.html").empty());
  EXPECT_TRUE(table.policy_hashes("/other.html").empty());
}

TEST(EmbeddedAssetTable, BytesThatDoNotDecompressGiveNothing) {
  // The corrupt inputs are made from the real stored stream: one byte short, one with an extra
  // zero byte after it, and bytes that are not a stream at all. Each is wrapped in a one-entry
  // table whose get must give nothing.
  const auto good = embedded_asset_table().iterate()[0].compressed;
  const std::vector<uint8_t> whole(good.begin(), good.end());
  const std::vector<uint8_t> truncated(whole.begin(), whole.end() - 1);
  std::vector<uint8_t> with_tail = whole;
  with_tail.push_back(0);
  const std::vector<uint8_t> trailing = with_tail;
  const std::vector<uint8_t> garbage = {0xff, 0xff, 0xff, 0xff, 0x00};

  for (const std::vector<uint8_t>* data : {&truncated, &trailing, &garbage}) {
    const EmbeddedAsset asset{"/broken", *data};
    const EmbeddedAssetTable table(std::span<const EmbeddedAsset>(&asset, 1));
    EXPECT_FALSE(table.get("/broken").has_value());
  }
}

// The icon files: the bundle icons and the tray image, from one drawing.
TEST(Icons, PngFilesAreEightBitRgbaNonInterlaced) {
  struct Case {
    const char* file;
    uint32_t size;
  };
  const Case cases[] = {{"32x32.png", 32},
                        {"128x128.png", 128},
                        {"128x128@2x.png", 256},
                        {"icon.png", 512},
                        {"tray.png", 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> png = read_file(std::string(MIREL_SOURCE_DIR "/icons/") + c.file);
    // 33 bytes is the smallest file that holds the signature (8 bytes), the first chunk's length
    // and type (8), the 13 IHDR data bytes and its CRC (4).
    ASSERT_GE(png.size(), 33u);
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    ASSERT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));
    // In the PNG layout the first chunk's type sits at bytes 12–15, after the signature and the
    // 4-byte length. Width and height follow as big-endian 32-bit values at offsets 16 and 20.
    ASSERT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    const auto be32 = [&](size_t at) {
      return uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 |
             png[at + 3];
    };
    EXPECT_EQ(be32(16), c.size);
    EXPECT_EQ(be32(20), c.size);
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 6);  // colour type: RGBA
    EXPECT_EQ(png[28], 0);  // no interlace
  }
  const std::vector<uint8_t> ico = read_file(MIREL_SOURCE_DIR "/icons/icon.ico");
  ASSERT_GE(ico.size(), 6u);
  // An ICO header starts with a zero reserved field and then type 1, both little-endian 16-bit
  // values.
  EXPECT_EQ(std::vector<uint8_t>(ico.begin(), ico.begin() + 4), (std::vector<uint8_t>{0, 0, 1, 0}));
  const std::vector<uint8_t> icns = read_file(MIREL_SOURCE_DIR "/icons/icon.icns");
  ASSERT_GE(icns.size(), 8u);
  // An ICNS file starts with the four-byte tag "icns".
  EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
}

// Failures a correct build never meets stop start-up with the message and 101.
TEST(StartUpFailure, PrintsTheMessageAndExitsWith101) {
  // EXPECT_EXIT runs the call in a child process and matches the pattern against what it writes to
  // stderr.
  EXPECT_EXIT(stop_start_up("invalid package version \"x\": missing major version number"),
              ::testing::ExitedWithCode(101), "invalid package version \"x\": missing major");
}

}  // namespace
}  // namespace mirel
