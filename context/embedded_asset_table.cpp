#include "context/app_context.h"
#include "embedded_assets_data.h"  // generated from dist/ at build time

namespace mirel {

kestrel::EmbeddedAssetTable embedded_asset_table() {
  return kestrel::EmbeddedAssetTable(generated::kEmbeddedAssets);
}

}  // namespace mirel
