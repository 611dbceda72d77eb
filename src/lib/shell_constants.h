// Fixed values of the desktop shell. The service origin and domain and the
// version come from the build settings; everything else here is a constant of the shell itself.
#pragma once

#include <string_view>

#include "build_settings.h"

namespace mirel::shell {

inline constexpr std::string_view kServiceOrigin = mirel::build::kServiceOrigin;
inline constexpr std::string_view kServiceDomain = mirel::build::kServiceDomain;

inline constexpr std::string_view kStartPath = "/en/login";
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kProductName = "Mirelhub Desktop";
inline constexpr std::string_view kVersion = mirel::build::kVersion;
// Names the platform in the user agent. Fixed per build target, never probed.
inline constexpr std::string_view kPlatformWord = "Linux";

inline constexpr double kInnerWidth = 1280.0;
inline constexpr double kInnerHeight = 800.0;
inline constexpr double kMinInnerWidth = 960.0;
inline constexpr double kMinInnerHeight = 640.0;

inline constexpr std::string_view kNavigateEvent = "mirel-desktop-navigate";
inline constexpr std::string_view kTrayIconId = "main-tray";
inline constexpr std::string_view kTrayOpenId = "open";
inline constexpr std::string_view kTrayQuitId = "quit";

inline constexpr std::string_view kDeepLinkScheme = "mirel";
inline constexpr std::string_view kSignInHost = "auth";
inline constexpr std::string_view kSignInCodeKey = "code";

}  // namespace mirel::shell
