/*
 * Builds the web view's user agent by appending the shell version, the framework name and the
 * platform word to a fixed prefix.
 */
#include "src/lib/user_agent.h"

#include "src/lib/shell_constants.h"

namespace mirel {

std::string user_agent(std::string_view framework_name, std::string_view platform_word) {
  std::string out = "Mozilla/5.0 MirelDesktop/";
  out.append(shell::kVersion).append(" (");
  out.append(framework_name).append("; ").append(platform_word).append(")");
  return out;
}

}  // namespace mirel
