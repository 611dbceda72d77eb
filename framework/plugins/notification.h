// The notification plug-in ("notification"): desktop notifications through
// org.freedesktop.Notifications on the session bus.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "framework/base/result.h"
#include "framework/core/app_handle.h"
#include "framework/core/plugin.h"

namespace kestrel::plugins {

// What one notification carries to the server.
struct NotificationRequest {
  std::string app_name;       // the product name
  std::string app_icon;       // icon name: the application identifier
  std::string desktop_entry;  // the application identifier (hint "desktop-entry")
  std::string title;
  std::string body;
};

// No server shows more of a title or a body; a longer one is cut.
inline constexpr size_t kNotificationTextLimit = 64 * 1024;

// How long a call to the server may take before it counts as failed.
inline constexpr int kNotificationCallTimeoutMs = 5000;

// `text` (valid UTF-8) cut to at most `limit` bytes, at a character boundary.
std::string cut_at_character_boundary(std::string text, size_t limit);

// Escapes "&", "<" and ">" for a server that reads body markup.
std::string escape_body_markup(std::string_view body);

// Runs once a delivery has been attempted: the status fails only when the
// session bus could not be reached; what the server made of the
// notification (shown, refused, no answer in time) reaches nobody.
using DeliveryAttempted = std::function<void(Status)>;

// Sends notifications over a session-bus connection of its own (so that no
// notification ever travels on the connection the tray and the application
// live on), from a thread of its own that waits for no answer: a server that
// is slow or never answers holds no worker. The server's capabilities are
// asked once per connection; a connection the bus drops is opened anew for
// the next notification. Nothing is started before the first delivery.
class NotificationSender {
 public:
  NotificationSender();
  // Ends the thread: calls still waiting for the server are cancelled and
  // their deliveries count as attempted.
  ~NotificationSender();
  NotificationSender(const NotificationSender&) = delete;
  NotificationSender& operator=(const NotificationSender&) = delete;

  // Callable from any thread; `attempted` runs on the sender's thread.
  void deliver(NotificationRequest request, DeliveryAttempted attempted);

  struct Bus;  // the state the sender's thread works on

 private:
  std::shared_ptr<Bus> started_bus();

  std::mutex mutex_;
  std::shared_ptr<Bus> bus_;
  std::thread thread_;
};

// A notification with the plug-in's defaults, from native code:
//   NotificationBuilder(app).title("t").body("b").show(attempted);
class NotificationBuilder {
 public:
  explicit NotificationBuilder(AppHandle app);
  NotificationBuilder& title(std::string title);
  NotificationBuilder& body(std::string body);
  // Hands the notification to the plug-in's sender; `attempted` runs once it
  // has been sent (or could not be), never before.
  void show(DeliveryAttempted attempted);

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
