// The program's application context: its configuration, its capability, its
// assets and icons. Built once by build_app_context().
#pragma once

#include "framework/core/app_context.h"

namespace mirel {

// The embedded asset table of the program (dist/, compressed at build time).
kestrel::EmbeddedAssetTable embedded_asset_table();

// The compiled-in 32 x 32 default window icon; refers to static pixels.
kestrel::Image default_window_icon();

// Builds the whole context; takes no other input. A compiled-in value that
// fails to parse stops the process with status 101 (never in a correct build).
kestrel::AppContext build_app_context(kestrel::EmbeddedAssetTable assets);

}  // namespace mirel
