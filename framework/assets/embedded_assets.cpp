/*
 * Gives the embedded asset table its lookup and its comparison. get finds an entry by binary
 * search over the sorted entries, then hands its bytes to brotli_decompress, which streams the
 * whole input through one decoder in fixed 4096-byte output chunks and gathers them. Equality
 * compares keys and compressed byte contents in order.
 */
#include "framework/assets/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace kestrel {

// The decoder is owned by a unique_ptr, so each return path destroys it; failure to create one
// gives nullopt.
std::optional<std::vector<uint8_t>> brotli_decompress(std::span<const uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::vector<uint8_t> out;
  size_t available_in = compressed.size();
  const uint8_t* next_in = compressed.data();
  uint8_t chunk[4096];
  while (true) {
    size_t available_out = sizeof chunk;
    uint8_t* next_out = chunk;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Output is appended before the result is checked, because a call that ends in success can
    // still have written the last chunk.
    out.insert(out.end(), chunk, next_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes after the end of the stream mean the data is not one stream.
      if (available_in != 0) return std::nullopt;
      return out;
    }
    // All input is supplied at once, so "needs more input" means a truncated stream and counts as
    // failure, like a decoding error.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
  }
}

std::optional<std::vector<uint8_t>> EmbeddedAssetTable::get(std::string_view key) const {
  // The binary search depends on the byte-order sorting the constructor requires; the comparator
  // compares an entry with a bare key.
  const auto it = std::lower_bound(
      assets_.begin(), assets_.end(), key,
      [](const EmbeddedAsset& asset, std::string_view k) { return asset.key < k; });
  if (it == assets_.end() || it->key != key) return std::nullopt;
  return brotli_decompress(it->compressed);
}

std::vector<std::string_view> EmbeddedAssetTable::policy_hashes(std::string_view) const {
  return {};
}

bool operator==(const EmbeddedAssetTable& a, const EmbeddedAssetTable& b) {
  // The four-iterator form makes tables of different lengths unequal; the bytes are compared by
  // content, so two spans over separate copies still match.
  return std::equal(a.assets_.begin(), a.assets_.end(), b.assets_.begin(), b.assets_.end(),
                    [](const EmbeddedAsset& x, const EmbeddedAsset& y) {
                      return x.key == y.key && std::ranges::equal(x.compressed, y.compressed);
                    });
}

}  // namespace kestrel
