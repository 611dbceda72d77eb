/*
 * Makes ids for drafts by filling 16 bytes from getrandom and formatting them as version-4 UUID
 * text.
 */
#include "src/commands/draft_id.h"

#include <sys/random.h>

#include <cerrno>

#include "framework/plugins/os_error.h"

namespace mirel {

std::string format_uuid_v4(std::array<uint8_t, 16> bytes) {
  // Sets the version nibble to 4 and the variant bits to binary 10, e.g. 0xAB becomes 0x4B here
  // and 0xFF becomes 0xBF below.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0F]);
  }
  return text;
}

kestrel::Result<std::string> new_draft_id() {
  std::array<uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // A call may fill fewer bytes than asked or be interrupted (EINTR, retried), so it loops until
    // all 16 are in.
    const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return kestrel::fail(kestrel::plugins::os_error_text(errno));
    }
    filled += static_cast<std::size_t>(n);
  }
  return format_uuid_v4(bytes);
}

}  // namespace mirel
