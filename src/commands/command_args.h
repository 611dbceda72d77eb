// Reading a command's arguments from its call. Every failure becomes the
// argument error "invalid args `{key}` for command `{command}`: {reason}",
// the text the command answers with before doing anything else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/base/json.h"
#include "framework/base/result.h"
#include "framework/core/app_handle.h"
#include "framework/core/invoke.h"
#include "src/commands/draft_payload.h"

namespace mirel {

std::string argument_error_text(std::string_view key, std::string_view command,
                                std::string_view reason);

// The member under `key` of the call's arguments object, or the reader
// failure (raw bytes; no such member; arguments that are not an object).
kestrel::Result<const kestrel::Json*> find_command_arg(const kestrel::CommandCall& call,
                                                       std::string_view command,
                                                       std::string_view key);

// A required string (null is an error; the empty string is a value).
kestrel::Result<std::string> read_string_arg(const kestrel::CommandCall& call,
                                             std::string_view command, std::string_view key);

// An optional string: absent, null or arguments that are not an object give
// none; raw bytes and other values are errors.
kestrel::Result<std::optional<std::string>> read_optional_string_arg(
    const kestrel::CommandCall& call, std::string_view command, std::string_view key);

// The draft under `key` ("payload"), in object or array form.
kestrel::Result<OfflineDraftPayload> read_draft_payload_arg(const kestrel::CommandCall& call,
                                                            std::string_view command,
                                                            std::string_view key);
// The two forms, read in place (texts copied out); reader failure texts.
kestrel::Result<OfflineDraftPayload> read_draft_payload_arg_object(const kestrel::Json& object);
kestrel::Result<OfflineDraftPayload> read_draft_payload_arg_array(const kestrel::Json& array);

// The application handle of the calling web view (never from the arguments).
kestrel::AppHandle read_app_handle_arg(const kestrel::CommandCall& call);

}  // namespace mirel
