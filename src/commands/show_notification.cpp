#include "framework/plugins/notification.h"
#include "src/commands/command_args.h"
#include "src/commands/commands.h"

namespace mirel {
namespace {
constexpr std::string_view kCommand = "show_notification";
}  // namespace

void show_notification(kestrel::CommandCall call) {
  kestrel::AppHandle app = read_app_handle_arg(call);
  auto title = read_string_arg(call, kCommand, "title");
  if (!title) return call.reply.reject(title.error());
  auto body = read_string_arg(call, kCommand, "body");
  if (!body) return call.reply.reject(body.error());
  // Read so that a value of the wrong kind is refused; the notification does
  // not depend on it.
  auto thread_id = read_optional_string_arg(call, kCommand, "threadId");
  if (!thread_id) return call.reply.reject(thread_id.error());

  // The answer comes once the delivery has been attempted; the task does not
  // wait for it.
  kestrel::plugins::NotificationBuilder(std::move(app))
      .title(std::move(title).value())
      .body(std::move(body).value())
      .show([reply = call.reply](kestrel::Status shown) {
        if (!shown) return reply.reject(shown.error());
        reply.respond(kestrel::Reply::success_text("null"));
      });
}

}  // namespace mirel
