// How the program is packaged, as the configuration gives it. Nothing in the
// Linux build reads these fields (the package is made by CPack from the build
// settings); they are carried so that the configuration stays whole, and the
// sections of other platforms hold their framework defaults.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrel {

// How the web-view runtime gets onto the user's machine. Only a fixed runtime
// names a folder, which the framework would point the web view at.
struct WebviewInstallMode {
  // One byte per kind; the enumerators are the ways of delivering the runtime, in no ranked order.
  enum class Kind : uint8_t {
    skip,
    download_bootstrapper,
    embed_bootstrapper,
    offline_installer,
    fixed_runtime
  };
  // With no setting given, the runtime is fetched by a downloaded bootstrapper and installed
  // silently.
  Kind kind = Kind::download_bootstrapper;
  bool silent = true;
  std::optional<std::string> fixed_runtime_folder;  // fixed_runtime only

  // Defaulted equality compares all three members, so a stray folder makes two otherwise equal
  // modes differ even when the kind is not fixed_runtime.
  friend bool operator==(const WebviewInstallMode&, const WebviewInstallMode&) = default;
};

struct WixSettings {
  std::optional<std::string> version;
  std::vector<std::string> languages;
  std::optional<std::string> template_path;
  friend bool operator==(const WixSettings&, const WixSettings&) = default;
};

struct NsisSettings {
  std::optional<std::string> template_path;
  std::optional<std::string> installer_icon;
  std::vector<std::string> languages;
  friend bool operator==(const NsisSettings&, const NsisSettings&) = default;
};

struct WindowsSettings {
  std::optional<std::string> digest_algorithm;
  std::optional<std::string> certificate_thumbprint;
  std::optional<std::string> timestamp_url;
  bool tsp = false;  // timestamping protocol
  WebviewInstallMode webview_install_mode;
  // Defaults to true, unlike the other flags of this section.
  bool allow_downgrades = true;
  std::optional<WixSettings> wix;
  std::optional<NsisSettings> nsis;
  std::optional<std::string> sign_command;
  friend bool operator==(const WindowsSettings&, const WindowsSettings&) = default;
};

using FileMap = std::map<std::string, std::string, std::less<>>;  // target -> source

struct AppImageSettings {
  bool bundle_media_framework = false;
  // Maps a target path inside the package to its source path, ordered by target.
  FileMap files;
  friend bool operator==(const AppImageSettings&, const AppImageSettings&) = default;
};

struct DebianSettings {
  // An optional list keeps "not given" apart from "given as empty"; the two compare unequal.
  std::optional<std::vector<std::string>> depends;
  std::optional<std::string> section;
  std::optional<std::string> priority;
  std::optional<std::string> desktop_template;
  FileMap files;
  friend bool operator==(const DebianSettings&, const DebianSettings&) = default;
};

// The framework's defaults.
struct RpmSettings {
  std::optional<std::vector<std::string>> depends;
  // The release is text, not a number, defaulting to "1"; the epoch starts at zero.
  std::string release = "1";
  uint32_t epoch = 0;
  std::optional<std::string> desktop_template;
  FileMap files;
  friend bool operator==(const RpmSettings&, const RpmSettings&) = default;
};

struct Position {
  // Unsigned, so a coordinate cannot be negative.
  uint32_t x = 0;
  uint32_t y = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct DmgSettings {
  std::optional<std::string> background;
  Position window_position;
  // The default window is 660 by 400, with the two icons at the same height 170 and 300 apart
  // horizontally.
  uint32_t window_width = 660;
  uint32_t window_height = 400;
  Position app_position{180, 170};
  Position application_folder_position{480, 170};
  friend bool operator==(const DmgSettings&, const DmgSettings&) = default;
};

struct MacOsSettings {
  std::vector<std::string> frameworks;
  FileMap files;
  // Kept as text exactly as given; nothing here parses or compares it.
  std::string minimum_system_version = "10.13";
  std::optional<std::string> signing_identity;
  std::optional<std::string> entitlements;
  DmgSettings dmg;
  friend bool operator==(const MacOsSettings&, const MacOsSettings&) = default;
};

struct IosSettings {
  std::string minimum_system_version = "14.0";
  std::optional<std::string> development_team;
  friend bool operator==(const IosSettings&, const IosSettings&) = default;
};

struct AndroidSettings {
  // Defaults to 24; the version code stays absent unless the configuration gives one.
  uint32_t min_sdk_version = 24;
  std::optional<uint32_t> version_code;
  friend bool operator==(const AndroidSettings&, const AndroidSettings&) = default;
};

struct FileAssociation {
  // An association may list several extensions; the name and description are optional.
  std::vector<std::string> extensions;
  std::optional<std::string> name;
  std::optional<std::string> description;
  friend bool operator==(const FileAssociation&, const FileAssociation&) = default;
};

struct BundleSettings {
  bool active = true;
  // Brace initialization picks the initializer-list constructor: a vector holding the one string
  // "all", not a count.
  std::vector<std::string> targets{"all"};
  bool create_updater_artifacts = false;
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::vector<std::string> icon;  // icon files, in order
  // As with the other optional lists, an absent list and an empty one are different values.
  std::optional<std::vector<std::string>> resources;
  std::optional<std::string> copyright;
  std::optional<std::string> license;
  std::optional<std::string> license_file;
  std::optional<std::string> category;
  std::optional<std::vector<FileAssociation>> file_associations;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  bool use_local_tools_dir = false;
  std::optional<std::vector<std::string>> external_bin;
  WindowsSettings windows;
  AppImageSettings appimage;
  DebianSettings deb;
  RpmSettings rpm;
  MacOsSettings macos;
  IosSettings ios;
  AndroidSettings android;
  // Defaulted equality compares every member in declaration order, the nested platform sections
  // included.
  friend bool operator==(const BundleSettings&, const BundleSettings&) = default;
};

}  // namespace kestrel
