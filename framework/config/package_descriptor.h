// Package information: name, semantic version and static texts.
#pragma once

#include <string>
#include <string_view>

#include "framework/config/semver.h"

namespace kestrel {

struct PackageDescriptor {
  std::string display_name;
  SemanticVersion semantic_version;
  std::string_view authors;       // static text
  std::string_view description;   // static text
  std::string_view package_name;  // static text

  friend bool operator==(const PackageDescriptor&, const PackageDescriptor&) = default;
};

}  // namespace kestrel
