// Failure texts of operating-system errors: "<system message> (os error <code>)".
#pragma once

#include <string>

namespace kestrel::plugins {

// The text of `error_number` (an errno value), e.g. "Permission denied (os error 13)".
std::string os_error_text(int error_number);

}  // namespace kestrel::plugins
