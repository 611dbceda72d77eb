/*
 * Answers the requests that need no running program: with exactly one argument, "--help" or "-h"
 * writes the usage text and "--version" writes the product name and version, each returning an
 * exit status; anything else returns nullopt and writes nothing.
 */
#include "src/lib/command_line.h"

#include <string>

#include "src/lib/shell_constants.h"
#include "usage_text.h"

namespace mirel {

std::optional<int> answer_information_request(std::span<const std::string_view> args,
                                              std::FILE* out) {
  if (args.size() != 1) return std::nullopt;
  std::string text;
  if (args[0] == "--help" || args[0] == "-h") {
    text = generated::kUsageText;
  } else if (args[0] == "--version") {
    text = std::string(shell::kProductName) + " " + std::string(shell::kVersion) + "\n";
  } else {
    return std::nullopt;
  }
  // Status is 0 only when every byte was written and the flush succeeded; the flush is still tried
  // after a short write.
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return std::fflush(out) == 0 && written ? 0 : 1;
}

}  // namespace mirel
