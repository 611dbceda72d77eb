/*
 * Builds the program's application context from compiled-in constants alone: build_app_context
 * takes the embedded asset table, fills the configuration from make_app_config, then derives the
 * package descriptor from that configuration, so the configuration must be in place first. The
 * version text is parsed at start-up, and a failure goes through stop_start_up with the offending
 * text and the parser's error. The window icon is made with Image::referring over the generated
 * static pixel array, whose size is checked at compile time.
 */
#include "context/app_context.h"

#include "build_settings.h"
#include "context/app_config.h"
#include "context/default_capability.h"
#include "context/start_up_failure.h"
#include "framework/page_scripts/global_api_scripts.h"
#include "window_icon_pixels.h"  // generated from icons/32x32.png

namespace mirel {
namespace {

using kestrel::AppConfig;
using kestrel::AppContext;
using kestrel::EmbeddedAssetTable;
using kestrel::Image;
using kestrel::PackageDescriptor;
using kestrel::PatternKind;
using kestrel::SemanticVersion;

constexpr std::string_view kVersionText = build::kVersion;
constexpr std::string_view kAuthors = "Dravik Intelligence Limited";
// The dash is U+2014 (three bytes).
constexpr std::string_view kDescription = "Mirelhub Desktop \xE2\x80\x94 native mail client shell";
constexpr std::string_view kPackageName = "mirel-desktop";
// Seventeen ASCII bytes before the dash, three for the dash and twenty-five after give 45; editing
// the text without updating the count fails the build.
static_assert(kDescription.size() == 45);

static_assert(generated::kWindowIconWidth == 32 && generated::kWindowIconHeight == 32);
// Four bytes per RGBA pixel: 32 * 32 * 4 = 4096 bytes, so an icon generated at another size or
// format stops the build.
static_assert(generated::kWindowIconRgba.size() == 32 * 32 * 4);

PackageDescriptor package_descriptor(const AppConfig& config) {
  PackageDescriptor p;
  // With no product name in the configuration the display name is the empty string.
  p.display_name = config.product_name.value_or(std::string());
  auto version = SemanticVersion::parse(kVersionText);
  if (!version) {
    stop_start_up("invalid package version \"" + std::string(kVersionText) +
                  "\": " + version.error());
  }
  p.semantic_version = std::move(*version);
  p.authors = kAuthors;
  p.description = kDescription;
  p.package_name = kPackageName;
  return p;
}

}  // namespace

Image default_window_icon() {
  return Image::referring(generated::kWindowIconRgba, generated::kWindowIconWidth,
                          generated::kWindowIconHeight);
}

AppContext build_app_context(EmbeddedAssetTable assets) {
  AppContext context;
  context.config = make_app_config();
  context.assets = std::move(assets);
  // Must come after the configuration is assigned, since package_descriptor reads
  // context.config.product_name.
  context.package = package_descriptor(context.config);
  context.authority = build_command_authority(build::kServiceDomain);
  // No application icon and no tray image.
  context.window_icon = default_window_icon();
  context.global_api_scripts = kestrel::global_api_scripts();
  context.pattern = PatternKind::brownfield;
  return context;
}

}  // namespace mirel
