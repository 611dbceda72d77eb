#include "src/commands/commands.h"

namespace mirel {

// The page asks whether the desktop is online; the shell always says yes and
// leaves real connectivity to the page's own requests.
void get_network_status(kestrel::ReplyChannel reply) {
  reply.respond(kestrel::Reply::success_text("true"));
}

}  // namespace mirel
