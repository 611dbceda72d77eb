// Process entry and the assembly of the application.
#pragma once

namespace mirel {

// Registers the plug-ins, the command dispatcher and the set-up step, builds
// the application and runs its event loop. Never returns.
[[noreturn]] void run_app();

// The program's main function: answers --help and --version (see
// command_line.h), or calls run_app.
int app_main(int argc, char** argv);

}  // namespace mirel
