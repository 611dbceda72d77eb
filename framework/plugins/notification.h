// The notification plug-in ("notification"): desktop notifications through
// org.freedesktop.Notifications on the session bus.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/core/app.h"
#include "framework/core/plugin.h"
#include "framework/core/result.h"

typedef struct _GDBusConnection GDBusConnection;

namespace kestrel::plugins {

// What one notification carries to the server.
struct NotificationRequest {
  std::string app_name;       // the product name
  std::string desktop_entry;  // the application identifier (hint "desktop-entry")
  std::string title;
  std::string body;
};

// Sends `request` on `bus` and waits for the server's answer: asks for the
// server's capabilities first so that a body is escaped where the server
// reads markup. For tasks and tests; `show_notification` runs it on a task.
Status deliver_notification(GDBusConnection* bus, const NotificationRequest& request);

// Escapes "&", "<" and ">" for a server that reads body markup.
std::string escape_body_markup(std::string_view body);

// Connects to the session bus (failing with that error's text when there is
// none), then hands the delivery to `spawn`; errors of the delivery itself
// reach nobody.
Status show_notification(NotificationRequest request,
                         const std::function<void(std::function<void()>)>& spawn);

// A notification with the plug-in's defaults, from native code:
//   NotificationBuilder(app).title("t").body("b").show();
class NotificationBuilder {
 public:
  explicit NotificationBuilder(AppHandle app);
  NotificationBuilder& title(std::string title);
  NotificationBuilder& body(std::string body);
  // Succeeds once the notification is handed over; it is shown on a task.
  Status show();

 private:
  AppHandle app_;
  NotificationRequest request_;
};

class NotificationPlugin : public Plugin {
 public:
  std::string_view name() const override { return "notification"; }
  Status initialize(AppHandle& app, const Json& config) override;
  bool handle_command(std::string_view command, CommandCall& call) override;
};

}  // namespace kestrel::plugins
