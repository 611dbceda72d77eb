// The compiled-in configuration of the program. Every value is a constant of
// the build; nothing is read from a file, the environment or the command line.
#pragma once

#include "framework/config/app_config.h"

namespace mirel {

// The program's configuration. A compiled-in value that fails to parse stops
// the process (status 101); that cannot happen in a correct build.
kestrel::AppConfig make_app_config();

}  // namespace mirel
