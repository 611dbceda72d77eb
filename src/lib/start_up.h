// Process entry and the assembly of the application.
#pragma once

namespace mirel {

// Registers the plug-ins, the command dispatcher and the set-up step, builds
// the application and runs its event loop. Never returns.
[[noreturn]] void run_app();

// The program's main function: calls run_app.
int app_main();

}  // namespace mirel
