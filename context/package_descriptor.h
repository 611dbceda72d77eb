// Package information: name, semantic version and static texts.
#pragma once

#include <string>
#include <string_view>

#include "context/semver.h"

namespace mirel {

struct PackageDescriptor {
  std::string display_name;
  SemanticVersion semantic_version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

}  // namespace mirel
