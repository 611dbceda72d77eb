// The program's invoke handler: matches the six bridge command names and
// starts the matching command as a task on the application's runtime.
#pragma once

#include "framework/core/invoke.h"

namespace mirel {

// True (handled) when it started one of the six commands; the command's task
// then answers the call. False for any other name: the call is released
// unanswered and the framework answers "Command {} not found". Runs on the
// event-loop thread and never waits for a command.
bool dispatch_command(kestrel::CommandCall call);

}  // namespace mirel
