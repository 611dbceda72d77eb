// The table of assets embedded in the program, stored brotli-compressed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace mirel {

struct EmbeddedAsset {
  std::string_view key;                   // a path beginning with "/"
  std::span<const uint8_t> compressed;    // brotli stream
};

class EmbeddedAssetTable {
 public:
  EmbeddedAssetTable() = default;
  explicit EmbeddedAssetTable(std::span<const EmbeddedAsset> assets) : assets_(assets) {}

  void prepare() const {}
  // Decompressed bytes of the asset whose key equals `key` byte for byte.
  std::optional<std::vector<uint8_t>> get(std::string_view key) const;
  std::span<const EmbeddedAsset> iterate() const { return assets_; }
  // Content-security-policy hashes of a page: none here.
  std::vector<std::string_view> policy_hashes(std::string_view page_path) const;

 private:
  std::span<const EmbeddedAsset> assets_;
};

}  // namespace mirel
