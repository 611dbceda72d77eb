#include "context/app_context.h"
#include "embedded_assets_data.h"  // generated from dist/ at build time

namespace mirel {

EmbeddedAssetTable embedded_asset_table() { return EmbeddedAssetTable(generated::kEmbeddedAssets); }

}  // namespace mirel
