// Reading the arguments of the page commands of the plug-ins in this folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/base/json.h"
#include "framework/base/result.h"
#include "framework/core/invoke.h"

namespace kestrel::plugins {

// The call's arguments as a JSON object (an empty object for none, or for
// raw bytes).
Json args_object(const CommandCall& call);

Result<std::string> string_arg(const Json& args, std::string_view key, std::string_view command);
Result<std::optional<std::string>> optional_string_arg(const Json& args, std::string_view key,
                                                       std::string_view command);
Result<uint64_t> rid_arg(const Json& args, std::string_view command);

}  // namespace kestrel::plugins
