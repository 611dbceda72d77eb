// The notification builder of native code and the plug-in's page commands.
#include <string>

#include "framework/base/handler_table.h"
#include "framework/core/app_handle.h"
#include "framework/plugins/notification.h"
#include "framework/plugins/plugin_args.h"

namespace kestrel::plugins {
namespace {

NotificationRequest request_with_defaults(const AppHandle& app) {
  const auto& context = app.context();
  NotificationRequest request;
  request.app_name = context.config.product_name.value_or(context.package.display_name);
  // The icon by the identifier's name, for servers that do not look the
  // desktop entry up.
  request.app_icon = context.config.app_identifier;
  request.desktop_entry = context.config.app_identifier;
  return request;
}

void show_from(const AppHandle& app, NotificationRequest request, DeliveryAttempted attempted) {
  auto sender = app.state<NotificationSender>();
  if (!sender) return attempted(fail("the notification plug-in is not registered"));
  sender->deliver(std::move(request), std::move(attempted));
}

// `notify` takes its fields at the top level or inside "options".
void notify(CommandCall& call) {
  Json args = args_object(call);
  if (auto options = args.find("options"); options != args.end() && options->is_object()) {
    args = *options;
  }
  auto title = optional_string_arg(args, "title", call.command);
  if (!title) return call.reply.reject(title.error());
  auto body = optional_string_arg(args, "body", call.command);
  if (!body) return call.reply.reject(body.error());
  AppHandle app = *call.webview.app;
  NotificationRequest request = request_with_defaults(app);
  request.title = title->value_or("");
  request.body = body->value_or("");
  show_from(app, std::move(request), [reply = call.reply](Status shown) {
    if (shown) {
      reply.resolve(nullptr);
    } else {
      reply.reject(shown.error());
    }
  });
}

// The desktop shows notifications without asking the user first.
void permission_granted(CommandCall& call) { call.reply.resolve(true); }
void permission_state(CommandCall& call) { call.reply.resolve("granted"); }

using Handler = void (*)(CommandCall&);

constexpr NamedHandler<Handler> kHandlers[] = {
    {"is_permission_granted", permission_granted},
    {"request_permission", permission_state},
    {"permission_state", permission_state},
    {"notify", notify},
    {"show", notify},
};
static_assert(names_are_unique(kHandlers));

}  // namespace

NotificationBuilder::NotificationBuilder(AppHandle app)
    : app_(std::move(app)), request_(request_with_defaults(app_)) {}

NotificationBuilder& NotificationBuilder::title(std::string title) {
  request_.title = std::move(title);
  return *this;
}

NotificationBuilder& NotificationBuilder::body(std::string body) {
  request_.body = std::move(body);
  return *this;
}

void NotificationBuilder::show(DeliveryAttempted attempted) {
  show_from(app_, request_, std::move(attempted));
}

// The sender starts its thread and connects at the first notification, so
// start-up talks to no bus for it.
Status NotificationPlugin::initialize(AppHandle& app, const Json& /*config*/) {
  app.manage(std::make_shared<NotificationSender>());
  return {};
}

bool NotificationPlugin::handle_command(std::string_view command, CommandCall& call) {
  const Handler* handler = find_handler<kHandlers>(command);
  if (!handler) return false;
  (*handler)(call);
  return true;
}

}  // namespace kestrel::plugins
