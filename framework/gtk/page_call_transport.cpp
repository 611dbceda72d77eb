#include "framework/gtk/page_call_transport.h"

#include <thread>
#include <vector>

#include "framework/core/ipc_messages.h"
#include "framework/core/loop_busy_mark.h"

namespace kestrel::gtk {
namespace {

// The parts of one call (ipc::kCallType), read one by one.
class CallParts {
 public:
  explicit CallParts(GVariant* call) {
    for (gsize i = 0; i < kCount; ++i) parts_[i] = g_variant_get_child_value(call, i);
  }
  ~CallParts() {
    for (GVariant* part : parts_) g_variant_unref(part);
  }
  CallParts(const CallParts&) = delete;
  CallParts& operator=(const CallParts&) = delete;

  guint64 id() const { return g_variant_get_uint64(parts_[0]); }
  const char* command() const { return g_variant_get_string(parts_[1], nullptr); }
  const char* frame_uri() const { return g_variant_get_string(parts_[2], nullptr); }
  bool raw() const { return g_variant_get_boolean(parts_[3]); }
  GVariant* json() const { return parts_[4]; }
  std::vector<uint8_t> bytes() const {
    gsize size = 0;
    auto* data = static_cast<const uint8_t*>(g_variant_get_fixed_array(parts_[5], &size, 1));
    return std::vector<uint8_t>(data, data + size);
  }

 private:
  static constexpr gsize kCount = 6;
  GVariant* parts_[kCount];
};

// The call's JSON arguments, unread: the command that reads them does it in
// its own task. The empty object and null, which most calls send, are taken
// as they are.
InvokeBody arguments_of(GVariant* json_part, std::weak_ptr<LoopQueue> loop) {
  const gsize size = g_variant_get_size(json_part);
  if (size == 3 || size == 5) {
    const std::string_view text(static_cast<const char*>(g_variant_get_data(json_part)), size);
    if (text == std::string_view("{}", 3)) return Json::object();
    if (text == std::string_view("null", 5)) return nullptr;
  }
  return unread_json_part(json_part, std::move(loop));
}

}  // namespace

void PageCallTransport::view_gone() {
  unreplied_.clear();
  view_ = nullptr;
}

void PageCallTransport::receive_invoke(WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  // Only a broken web process sends another form: there is nobody to answer.
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(ipc::kInvokeType))) return;
  const LoopBusyMark busy("receive", g_variant_get_size(params));
  GVariant* header[4];
  for (gsize i = 0; i < 4; ++i) header[i] = g_variant_get_child_value(params, i);
  const Caller caller{g_variant_get_uint64(header[0]), g_variant_get_uint64(header[1]),
                      g_variant_get_boolean(header[2]) != FALSE,
                      g_variant_get_boolean(header[3]) != FALSE, ++last_batch_};
  for (GVariant* part : header) g_variant_unref(part);
  GVariant* calls = g_variant_get_child_value(params, 4);
  const gsize count = g_variant_n_children(calls);
  // The first answer to the batch goes in the message's reply.
  if (count > 0) unreplied_.emplace(caller.batch, retain(message));
  for (gsize i = 0; i < count; ++i) {
    GVariant* call = g_variant_get_child_value(calls, i);
    receive_call(caller, call);
    g_variant_unref(call);
  }
  g_variant_unref(calls);
}

void PageCallTransport::receive_call(const Caller& caller, GVariant* call) {
  const CallParts parts(call);
  const uint64_t id = parts.id();
  InvokeRequest request;
  request.command = parts.command();
  request.window_label = label_;
  request.webview_label = label_;
  request.frame_url = parts.frame_uri();
  request.frame_id = caller.frame_id;
  request.main_frame = caller.main_frame;
  request.opaque_origin = !caller.own_origin;
  if (parts.raw()) {
    request.body = parts.bytes();
  } else {
    request.body = arguments_of(parts.json(), loop_);
  }

  // Messages arrive on the loop thread, and answers leave from it. A worker
  // thread never takes a hold on the transport, so it is never let go
  // there. An answer is laid out where it is given, so a task's large answer
  // reaches the loop thread ready to send.
  ReplyChannel channel([weak = weak_from_this(), loop = std::weak_ptr<LoopQueue>(loop_),
                        loop_thread = std::this_thread::get_id(), caller, id](Reply reply) {
    ReadyAnswer ready = ready_answer(caller.frame_id, caller.document_token, id, std::move(reply));
    if (std::this_thread::get_id() == loop_thread) {
      if (auto self = weak.lock()) self->answer(caller, ready);
    } else if (auto queue = loop.lock()) {
      queue->post([weak, caller, ready = std::move(ready)] {
        if (auto self = weak.lock()) self->answer(caller, ready);
      });
    }
  });
  if (on_invoke_) {
    on_invoke_(std::move(request), std::move(channel));
  } else {
    channel.reject("no command handler");
  }
}

void PageCallTransport::answer(const Caller& caller, const ReadyAnswer& ready) {
  const LoopBusyMark busy("answer", g_variant_get_size(ready.parameters.get()));
  WebKitUserMessage* message = ready.message();
  // The first answer to a batch is the batch message's reply; the others go
  // to the page on their own.
  if (auto it = unreplied_.find(caller.batch); it != unreplied_.end()) {
    webkit_user_message_send_reply(it->second.get(), message);
    unreplied_.erase(it);
  } else if (view_) {
    webkit_web_view_send_message_to_page(view_, message, nullptr, nullptr, nullptr);
  } else {
    g_object_ref_sink(message);
    g_object_unref(message);
  }
}

}  // namespace kestrel::gtk
