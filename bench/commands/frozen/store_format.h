// The store layout writer as it was (see store_format.cpp).
#pragma once

#include <string>

#include "framework/base/json.h"

namespace mirel::frozen {

void append_store_json(std::string& out, const kestrel::Json& value, int level);

}  // namespace mirel::frozen
