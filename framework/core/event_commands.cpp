// The event plug-in's page commands: listen, unlisten, emit, emit_to.
#include "framework/base/handler_table.h"
#include "framework/core/app_core.h"
#include "framework/core/builder.h"
#include "framework/core/core_plugins.h"
#include "framework/core/event_bus.h"

namespace kestrel {
namespace {

// The event name argument, checked against the allowed characters.
Result<std::string> event_name_arg(const CommandCall& call, std::string_view command) {
  // A missing or non-string key fails with string_arg's text; a string with other characters fails
  // with kInvalidEventNameText.
  auto name = string_arg(call, command, "event");
  if (!name) return name;
  if (!is_valid_event_name(*name)) return fail(std::string(kInvalidEventNameText));
  return name;
}

// A target as pages send it: absent or null (everyone), a window label, or
// {kind: "Any" | "App" | "Window" | "Webview" | "WebviewWindow", label}.
Result<EventTarget> target_arg(const CommandCall& call, std::string_view command) {
  const Json& args = call_args(call);
  // A body that is not an object, has no target, or has a null target means everyone.
  if (!args.is_object() || !args.contains("target") || args.at("target").is_null()) {
    return EventTarget{};
  }
  const Json& target = args.at("target");
  if (target.is_string()) return EventTarget{EventTarget::Kind::window, target.get<std::string>()};
  const auto bad = [&] {
    return fail(invalid_args_text("target", command, "expected an event target"));
  };
  if (!target.is_object() || !target.contains("kind") || !target.at("kind").is_string()) {
    return bad();
  }
  // A missing label becomes empty. "Any" and "App" ignore the label, and an unknown kind such as
  // "Tray" is an argument error.
  const auto& kind = target.at("kind").get_ref<const std::string&>();
  std::string label;
  if (target.contains("label")) {
    if (!target.at("label").is_string()) return bad();
    label = target.at("label").get<std::string>();
  }
  if (kind == "Any") return EventTarget{};
  if (kind == "App") return EventTarget{EventTarget::Kind::app, {}};
  if (kind == "Window" || kind == "WebviewWindow") {
    return EventTarget{EventTarget::Kind::window, std::move(label)};
  }
  if (kind == "Webview") return EventTarget{EventTarget::Kind::webview, std::move(label)};
  return bad();
}

// A non-negative integer member (pages' numbers may arrive signed or unsigned).
std::optional<uint64_t> id_arg(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key)) return std::nullopt;
  const Json& value = args.at(key);
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  // Negative integers and floating-point numbers give nullopt. A non-negative int64 converts to
  // uint64 without loss.
  if (value.is_number_integer() && value.get<int64_t>() >= 0) return value.get<int64_t>();
  return std::nullopt;
}

Json payload_arg(const CommandCall& call) {
  const Json& args = call_args(call);
  // A missing payload is sent as null.
  if (args.is_object() && args.contains("payload")) return args.at("payload");
  return nullptr;
}

class EventPlugin : public Plugin {
 public:
  std::string_view name() const override { return "event"; }
  Status initialize(AppHandle&, const Json&) override { return {}; }

  bool handle_command(std::string_view command, CommandCall& call) override {
    using Handler = void (*)(CommandCall&);
    // The lambdas capture nothing, so they convert to the table's plain function-pointer type and
    // let emit and emit_to share one function.
    static constexpr NamedHandler<Handler> kHandlers[] = {
        {"listen", listen},
        {"unlisten", unlisten},
        {"emit", [](CommandCall& page_call) { emit("emit", page_call); }},
        {"emit_to", [](CommandCall& page_call) { emit("emit_to", page_call); }},
    };
    static_assert(names_are_unique(kHandlers));
    const Handler* handler = find_handler<kHandlers>(command);
    // False tells the caller this plug-in has no such command.
    if (!handler) return false;
    (*handler)(call);
    return true;
  }

 private:
  static void listen(CommandCall& call) {
    auto name = event_name_arg(call, "listen");
    if (!name) return call.reply.reject(name.error());
    auto target = target_arg(call, "listen");
    if (!target) return call.reply.reject(target.error());
    const auto handler = id_arg(call_args(call), "handler");
    if (!handler) {
      return call.reply.reject(
          invalid_args_text("handler", "listen", "expected a callback identifier"));
    }
    PageSubscription subscription;
    subscription.event = std::move(*name);
    subscription.filter = std::move(*target);
    // The calling window, webview and frame are recorded so drop_window and drop_frame can remove
    // the subscription later. The reply is the new id.
    subscription.window_label = call.webview.window_label;
    subscription.webview_label = call.webview.label;
    subscription.frame_id = call.webview.frame_id;
    subscription.callback_id = *handler;
    const EventId id = call.webview.app->core()->events.subscribe(std::move(subscription));
    call.reply.resolve(id);
  }

  static void unlisten(CommandCall& call) {
    auto name = event_name_arg(call, "unlisten");
    if (!name) return call.reply.reject(name.error());
    const auto id = id_arg(call_args(call), "eventId");
    if (!id) {
      return call.reply.reject(
          invalid_args_text("eventId", "unlisten", "expected a listener identifier"));
    }
    // Unknown identifiers are no error: the listener is gone either way.
    call.webview.app->core()->events.unsubscribe(*name, *id);
    call.reply.resolve(nullptr);
  }

  // Emission runs as a task, so native listeners of page events run on a
  // worker thread and never hold up the event loop.
  static void emit(std::string_view command, CommandCall& call) {
    auto name = event_name_arg(call, command);
    if (!name) return call.reply.reject(name.error());
    EventTarget target;
    // Plain emit never reads a target and goes to everyone.
    if (command == "emit_to") {
      auto parsed = target_arg(call, command);
      if (!parsed) return call.reply.reject(parsed.error());
      target = std::move(*parsed);
    }
    // The task holds its own copies of the handle and the reply. The page's promise resolves only
    // after every listener has been handed the event.
    AppHandle app = *call.webview.app;
    app.spawn([app, target = std::move(target), name = std::move(*name),
               payload = payload_arg(call), reply = call.reply] {
      app.emit_to(target, name, payload);
      reply.resolve(nullptr);
    });
  }
};

}  // namespace

std::shared_ptr<Plugin> make_event_plugin() { return std::make_shared<EventPlugin>(); }

}  // namespace kestrel
