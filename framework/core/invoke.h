// One page-to-native call and its reply channel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/access/command_authority.h"
#include "framework/base/json.h"

namespace kestrel {

class AppHandle;

// The JSON text of a call's arguments as the page sent it, not read yet. The
// loop thread only hands it on; the command that reads an argument reads the
// text in its own task (read_call_arguments), so a call costs the loop the
// same whatever its size. `owner` keeps the bytes of `text` alive.
struct JsonArgumentText {
  std::shared_ptr<const void> owner;
  std::string_view text;

  // Text owned by the value itself.
  static JsonArgumentText of(std::string text);
};

// The arguments of a call: a JSON value, raw bytes when the page passed a
// byte buffer, or JSON text still to be read.
using InvokeBody = std::variant<Json, std::vector<uint8_t>, JsonArgumentText>;

// A command's answer: success carries the JSON text of the value, failure the
// JSON text of the error value (this program only sends JSON strings).
struct Reply {
  bool ok = false;
  std::string json;

  static Reply success(const Json& value);
  static Reply success_text(std::string json_text);
  static Reply failure(std::string_view error_text);  // error text as a JSON string
};

// Settles the page's promise. Copies share one channel; the first answer wins
// and later ones are ignored. When the last copy goes away unanswered, the
// call is rejected with kReplyDroppedText, so a page promise never hangs.
// Thread-safe: tasks answer from worker threads.
class ReplyChannel {
 public:
  using Sink = std::function<void(Reply)>;
  explicit ReplyChannel(Sink sink);
  ReplyChannel() = default;  // a channel that drops everything

  void respond(Reply reply) const;
  void resolve(const Json& value) const { respond(Reply::success(value)); }
  void reject(std::string_view error_text) const { respond(Reply::failure(error_text)); }
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

inline constexpr std::string_view kReplyDroppedText =
    "the command ended without answering the call";

// What the backend hands the router for one page call. `frame_url` is the URL
// of the frame that really made the call, as the web process saw it; never a
// value taken from the page's payload.
struct InvokeRequest {
  std::string command;
  InvokeBody body;
  std::string window_label;
  std::string webview_label;
  std::string frame_url;
  uint64_t frame_id = 0;
  bool main_frame = true;
  // The calling document's own security origin is not the origin of
  // `frame_url` (an opaque one: a sandboxed frame, a page served with a CSP
  // sandbox). Such a document speaks for no origin, so it is judged as a
  // page of an origin no grant lists, whatever its URL.
  bool opaque_origin = false;
};

// The calling web view, from which a command reaches the application.
struct WebviewRef {
  std::string label;
  std::string window_label;
  uint64_t frame_id = 0;
  std::shared_ptr<AppHandle> app;  // never null for calls made by the router
};

// A call that passed the permission check, as handlers receive it.
struct CommandCall {
  std::string command;
  InvokeBody args;
  WebviewRef webview;
  std::vector<CommandGrant> grants;
  const Scope* global_scope = nullptr;  // the plug-in's global scope, if any
  ReplyChannel reply;
};

// The error text of an argument that cannot be read:
// "invalid args `{key}` for command `{command}`: {reason}".
inline std::string invalid_args_text(std::string_view key, std::string_view command,
                                     std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

// The program's handler of program commands (names without "plugin:").
// Returns true when it took the call (and will answer it), false otherwise.
// The call's arguments may still be text: the command reads them with
// read_call_arguments (framework/core/call_arguments.h) in its own task.
using InvokeHandler = std::function<bool(CommandCall)>;

}  // namespace kestrel
