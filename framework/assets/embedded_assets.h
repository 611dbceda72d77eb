// The table of assets embedded in the program, stored brotli-compressed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kestrel {

struct EmbeddedAsset {
  std::string_view key;                 // a path beginning with "/"
  std::span<const uint8_t> compressed;  // brotli stream (RFC 7932)
};

// Refers to static data only, so copies are cheap and share nothing mutable.
class EmbeddedAssetTable {
 public:
  EmbeddedAssetTable() = default;
  // `assets` must be sorted by key in byte order (the build tool writes them so).
  explicit EmbeddedAssetTable(std::span<const EmbeddedAsset> assets) : assets_(assets) {}

  // Called once with the application; nothing to get ready.
  void prepare() const {}
  // Decompressed bytes of the asset whose key equals `key` byte for byte;
  // nothing when there is no such key or its bytes do not decompress.
  std::optional<std::vector<uint8_t>> get(std::string_view key) const;
  // Every asset as its key and stored (compressed) bytes.
  std::span<const EmbeddedAsset> iterate() const { return assets_; }
  // Content-security-policy hashes of a page (global ones, then the page's):
  // none in this program.
  std::vector<std::string_view> policy_hashes(std::string_view page_path) const;

  friend bool operator==(const EmbeddedAssetTable& a, const EmbeddedAssetTable& b);

 private:
  std::span<const EmbeddedAsset> assets_;
};

// Decompresses one complete brotli stream; nothing when it is not one.
std::optional<std::vector<uint8_t>> brotli_decompress(std::span<const uint8_t> compressed);

}  // namespace kestrel
