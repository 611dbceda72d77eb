// Ids of drafts that page code saved without one: random UUIDs of version 4.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "framework/base/result.h"

namespace mirel {

// The 36-character lower-case text of 16 bytes, with the version (4) and the
// variant (binary 10) bits set.
std::string format_uuid_v4(std::array<uint8_t, 16> bytes);

// A new UUID v4 from the system's random source (getrandom). Fails with the
// system's text only when the kernel refuses random bytes.
kestrel::Result<std::string> new_draft_id();

}  // namespace mirel
