// Test values nested as deep as a case needs, built without recursion.
#pragma once

#include "framework/base/json.h"

namespace kestrel::testing {

// `depth` arrays, each holding the next; the innermost empty.
inline Json nested_arrays(int depth) {
  Json value = Json::array();
  for (int level = 1; level < depth; ++level) {
    Json outer = Json::array();
    outer.push_back(std::move(value));
    value = std::move(outer);
  }
  return value;
}

}  // namespace kestrel::testing
