// Desktop notifications over org.freedesktop.Notifications, sent from a
// thread of their own on a session-bus connection of their own.
#include "framework/plugins/notification.h"

#include <gio/gio.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/base/gobject_ptr.h"
#include "framework/core/session_bus.h"

namespace kestrel::plugins {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// D-Bus strings must be UTF-8; a stray byte would drop the whole message.
std::string valid_utf8(std::string_view text) {
  g_autofree char* made = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  return made;
}

// The title or body as it goes to the server: valid UTF-8, at most the limit.
std::string shown_text(std::string_view text) {
  if (text.size() > 4 * kNotificationTextLimit) text = text.substr(0, 4 * kNotificationTextLimit);
  return cut_at_character_boundary(valid_utf8(text), kNotificationTextLimit);
}

bool lists_body_markup(GVariant* reply) {
  g_autoptr(GVariantIter) capabilities = nullptr;
  g_variant_get(reply, "(as)", &capabilities);
  const char* capability = nullptr;
  while (g_variant_iter_loop(capabilities, "&s", &capability)) {
    if (std::string_view(capability) == "body-markup") return true;
  }
  return false;
}

GVariant* notify_parameters(const NotificationRequest& request, bool escape_markup) {
  const std::string title = shown_text(request.title);
  std::string body = shown_text(request.body);
  // The body is shown as given: where the server reads markup, markup
  // characters of the text must not turn into markup.
  if (escape_markup) body = escape_body_markup(body);
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(valid_utf8(request.desktop_entry).c_str()));
  return g_variant_new("(susssasa{sv}i)", valid_utf8(request.app_name).c_str(), 0u,
                       valid_utf8(request.app_icon).c_str(), title.c_str(), body.c_str(), nullptr,
                       &hints, -1);
}

struct Delivery {
  NotificationRequest request;
  DeliveryAttempted attempted;
};

}  // namespace

// Everything below is touched on the sender's thread only, apart from the
// context and loop, which are made before the thread starts.
struct NotificationSender::Bus {
  Bus() : context(g_main_context_new()), loop(g_main_loop_new(context, FALSE)) {}
  ~Bus() {
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  void run() {
    g_main_context_push_thread_default(context);
    g_main_loop_run(loop);
    connection.reset();
    g_main_context_pop_thread_default(context);
  }

  // Posts `task` to the thread. A task that never runs (the loop already
  // ended) is freed with the context.
  void post(std::function<void()> task) {
    g_main_context_invoke_full(
        context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  void deliver(Delivery delivery) {
    if (stopping) return delivery.attempted({});
    if (!connection || g_dbus_connection_is_closed(connection.get())) {
      // A new connection may reach a new server: ask it again.
      reads_markup.reset();
      auto opened = open_own_session_bus();
      if (!opened) return delivery.attempted(fail(std::move(opened).error()));
      connection = std::move(*opened);
    }
    if (reads_markup) return send(std::move(delivery), *reads_markup);
    waiting.push_back(std::move(delivery));
    if (!asking) ask_capabilities();
  }

  void ask_capabilities() {
    asking = true;
    ++in_flight;
    g_dbus_connection_call(
        connection.get(), kService, kPath, kInterface, "GetCapabilities", nullptr,
        G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kNotificationCallTimeoutMs,
        cancellable.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<Bus*>(data);
          g_autoptr(GVariant) reply =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          // Only an answer is remembered; without one the body goes unescaped
          // this time and the next notification asks again.
          bool markup = false;
          if (reply && G_DBUS_CONNECTION(source) == self->connection.get()) {
            markup = lists_body_markup(reply);
            self->reads_markup = markup;
          }
          self->asking = false;
          std::vector<Delivery> ready = std::move(self->waiting);
          self->waiting.clear();
          for (Delivery& delivery : ready) {
            if (self->stopping) {
              delivery.attempted({});
            } else {
              self->send(std::move(delivery), markup);
            }
          }
          self->call_ended();
        },
        this);
  }

  void send(Delivery delivery, bool escape_markup) {
    ++in_flight;
    auto* pending = new Delivery(std::move(delivery));
    struct Sent {
      Bus* bus;
      Delivery* delivery;
    };
    g_dbus_connection_call(
        connection.get(), kService, kPath, kInterface, "Notify",
        notify_parameters(pending->request, escape_markup), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, kNotificationCallTimeoutMs, cancellable.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Sent> sent(static_cast<Sent*>(data));
          std::unique_ptr<Delivery> delivery(sent->delivery);
          [[maybe_unused]] g_autoptr(GVariant) reply =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          // Nobody waits for the server's answer: its failures are dropped.
          delivery->attempted({});
          sent->bus->call_ended();
        },
        new Sent{this, pending});
  }

  void call_ended() {
    --in_flight;
    if (stopping && in_flight == 0) g_main_loop_quit(loop);
  }

  // Cancels what is waiting; the loop ends once every call has come back.
  void stop() {
    stopping = true;
    g_cancellable_cancel(cancellable.get());
    if (in_flight == 0) g_main_loop_quit(loop);
  }

  GMainContext* context;
  GMainLoop* loop;
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  GObjectPtr<GDBusConnection> connection;
  std::optional<bool> reads_markup;
  bool asking = false;
  std::vector<Delivery> waiting;  // for the capabilities' answer
  int in_flight = 0;
  bool stopping = false;
};

std::string cut_at_character_boundary(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  // Back over continuation bytes (10xxxxxx) to the start of a character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

std::string escape_body_markup(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (char c : body) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

NotificationSender::NotificationSender() = default;

NotificationSender::~NotificationSender() {
  std::shared_ptr<Bus> bus;
  {
    std::lock_guard lock(mutex_);
    bus = bus_;
  }
  if (!bus) return;
  bus->post([bus] { bus->stop(); });
  if (thread_.get_id() == std::this_thread::get_id()) {
    // The last owner let go from one of the sender's own callbacks; the
    // thread holds the bus and ends by itself.
    thread_.detach();
  } else {
    thread_.join();
  }
}

std::shared_ptr<NotificationSender::Bus> NotificationSender::started_bus() {
  std::lock_guard lock(mutex_);
  if (!bus_) {
    bus_ = std::make_shared<Bus>();
    thread_ = std::thread([bus = bus_] { bus->run(); });
  }
  return bus_;
}

void NotificationSender::deliver(NotificationRequest request, DeliveryAttempted attempted) {
  std::shared_ptr<Bus> bus = started_bus();
  Bus* raw = bus.get();
  raw->post([raw, delivery = Delivery{std::move(request), std::move(attempted)}]() mutable {
    raw->deliver(std::move(delivery));
  });
}

}  // namespace kestrel::plugins
