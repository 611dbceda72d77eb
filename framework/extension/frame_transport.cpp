#include "framework/extension/frame_transport.h"

#include <string_view>

#include "framework/core/handler_table.h"
#include "framework/core/ipc_messages.h"
#include "framework/page_scripts/transport.h"
#include "framework/url/url.h"

#include "extension_js.h"  // generated from the .js files of this folder

namespace kestrel::extension {
namespace {

// Builds the page-side object around three native functions: post(command,
// json, settle, url), postBytes(command, bytes, settle, url) and nextId().
// Evaluated in the frame before any page script, so the built-ins it captures
// are the pristine ones. (Two post functions with fixed parameters, rather
// than one taking any value, spare the native side a wrapper object per
// argument.) Each call carries the URL of the calling document, read from
// the frame's own location object (its href cannot be redefined by the
// page): the frame loader's URL moves on to a navigation that WebKit then
// refuses, while the document stays.
constexpr std::string_view kTransportSource = generated::kFrameTransportJs;  // frame_transport.js

std::string origin_of(std::string_view uri) {
  auto parsed = url::parse(uri);
  if (!parsed) return "invalid:" + std::string(uri);
  return parsed->origin();
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out.push_back(kHex[(c >> 4) & 15]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

void call_settle(JSCValue* settle, bool ok, const char* json_text) {
  auto result = adopt(
      jsc_value_function_call(settle, G_TYPE_BOOLEAN, ok, G_TYPE_STRING, json_text, G_TYPE_NONE));
}

struct PendingCall {
  GObjectPtr<JSCValue> settle;
};

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  GError* error = nullptr;
  auto reply =
      adopt(webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error));
  if (!reply) {
    std::string text = json_string(error ? error->message : "no reply from the application");
    g_clear_error(&error);
    call_settle(call->settle.get(), false, text.c_str());
    return;
  }
  GVariant* params = webkit_user_message_get_parameters(reply.get());
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(ipc::kInvokeReplyType))) {
    call_settle(call->settle.get(), false, "\"malformed reply\"");
    return;
  }
  // Read part by part: a format string would be parsed again for every reply.
  GVariant* ok = g_variant_get_child_value(params, 0);
  GVariant* text = g_variant_get_child_value(params, 1);
  call_settle(call->settle.get(), g_variant_get_boolean(ok), g_variant_get_string(text, nullptr));
  g_variant_unref(ok);
  g_variant_unref(text);
}

// What one post function is bound to: the frame, and the last frame URI seen
// to belong to the transport's origin (so a burst of calls from one document
// parses its URI once).
struct PostTarget {
  explicit PostTarget(std::shared_ptr<FrameBinding> b) : binding(std::move(b)) {}
  std::shared_ptr<FrameBinding> binding;
  std::string checked_uri;
  std::string checked_origin;  // binding->origin when checked_uri was checked
};

bool same_origin(PostTarget& target, std::string_view uri) {
  const std::string& origin = target.binding->origin;
  if (!target.checked_uri.empty() && uri == target.checked_uri && origin == target.checked_origin) {
    return true;
  }
  if (origin_of(uri) != origin) return false;
  target.checked_uri = uri;
  target.checked_origin = origin;
  return true;
}

// Sends one call of the frame `target` is bound to, made by the document at
// `document_url`: the JSON text of its arguments, or their bytes when
// `bytes_value` is a typed array.
void send_call(PostTarget& target, const char* command, const char* json, JSCValue* bytes_value,
               JSCValue* settle, const char* document_url) {
  if (!command || !settle || !jsc_value_is_function(settle)) return;
  auto pending = std::make_unique<PendingCall>(PendingCall{retain(settle)});
  const auto& binding = target.binding;

  auto page = adopt(static_cast<WebKitWebPage*>(g_weak_ref_get(&binding->page)));
  auto frame = adopt(static_cast<WebKitFrame*>(g_weak_ref_get(&binding->frame)));
  if (!page || !frame) {
    call_settle(pending->settle.get(), false, "\"the calling frame is gone\"");
    return;
  }
  const char* uri = document_url ? document_url : "";
  if (binding->left || !same_origin(target, uri)) {
    call_settle(pending->settle.get(), false, "\"the calling document has left its frame\"");
    return;
  }

  const bool raw = bytes_value && jsc_value_is_typed_array(bytes_value);
  const void* bytes = nullptr;
  gsize length = 0;
  if (raw) bytes = jsc_value_typed_array_get_data(bytes_value, &length);
  // ipc::kInvokeType, built from its parts (a format string would be parsed
  // again for every call).
  GVariant* parts[] = {
      g_variant_new_string(command),
      g_variant_new_string(uri),
      g_variant_new_uint64(binding->frame_id),
      g_variant_new_boolean(binding->main_frame),
      g_variant_new_boolean(raw),
      g_variant_new_string(raw || !json ? "null" : json),
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes ? bytes : "", raw ? length : 0, 1),
  };
  WebKitUserMessage* message =
      webkit_user_message_new(ipc::kInvokeMessage, g_variant_new_tuple(parts, G_N_ELEMENTS(parts)));
  webkit_web_page_send_message_to_view(page.get(), message, nullptr, on_reply, pending.release());
}

// post(command, json, settle, url), bound to one FrameBinding.
void native_post(const char* command, const char* json, JSCValue* settle, const char* url,
                 gpointer data) {
  send_call(**static_cast<std::shared_ptr<PostTarget>*>(data), command, json, nullptr, settle, url);
}

// postBytes(command, bytes, settle, url), bound to one FrameBinding.
void native_post_bytes(const char* command, JSCValue* bytes, JSCValue* settle, const char* url,
                       gpointer data) {
  send_call(**static_cast<std::shared_ptr<PostTarget>*>(data), command, nullptr, bytes, settle,
            url);
}

double native_next_id(gpointer data) {
  return static_cast<FrameTransport*>(data)->next_callback_id();
}

// The page's subscriptions made from the frame's earlier document end.
void tell_document_replaced(WebKitWebPage* page, uint64_t frame_id) {
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new(
          ipc::kFrameDocumentMessage,
          g_variant_new(ipc::kFrameDocumentType, static_cast<guint64>(frame_id))),
      nullptr, nullptr, nullptr);
}

struct FrameForget {
  FrameTransport* transport;
  uint64_t frame_id;
};

void on_frame_finalized(gpointer data, GObject*) {
  std::unique_ptr<FrameForget> forget(static_cast<FrameForget*>(data));
  forget->transport->forget_frame(forget->frame_id);
}

}  // namespace

FrameBinding::FrameBinding(WebKitWebPage* page_, WebKitFrame* frame_, std::string origin_)
    : frame_id(webkit_frame_get_id(frame_)),
      main_frame(webkit_frame_is_main_frame(frame_)),
      origin(std::move(origin_)) {
  g_weak_ref_init(&page, page_);
  g_weak_ref_init(&frame, frame_);
}

FrameBinding::~FrameBinding() {
  g_weak_ref_clear(&page);
  g_weak_ref_clear(&frame);
}

void FrameTransport::install(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame) {
  auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  auto global = adopt(jsc_context_get_global_object(context.get()));
  const char* frame_uri = webkit_frame_get_uri(frame);
  std::string origin = origin_of(frame_uri ? frame_uri : "");
  uint64_t frame_id = webkit_frame_get_id(frame);
  const std::string name(kTransportObject);
  // A new document in the frame. Sent before any of its scripts run, so the
  // UI process drops the earlier document's subscriptions before the new
  // one makes its own. Also for a frame first seen here: the frame may have
  // come over from another web process.
  tell_document_replaced(page, frame_id);

  if (jsc_value_object_has_property(global.get(), name.c_str())) {
    // The window object is kept when a frame's initial empty document is
    // replaced by one of the same origin; the transport stays and follows.
    if (auto it = frames_.find(frame_id); it != frames_.end()) it->second->origin = origin;
    return;
  }

  auto binding = std::make_shared<FrameBinding>(page, frame, origin);
  auto factory =
      adopt(jsc_context_evaluate(context.get(), kTransportSource.data(), kTransportSource.size()));
  // Both post functions share one target; each holds it as long as it lives.
  auto target = std::make_shared<PostTarget>(binding);
  auto hold = [&target] { return new std::shared_ptr<PostTarget>(target); };
  GDestroyNotify release = [](gpointer p) { delete static_cast<std::shared_ptr<PostTarget>*>(p); };
  auto post = adopt(jsc_value_new_function(context.get(), "post", G_CALLBACK(native_post), hold(),
                                           release, G_TYPE_NONE, 4, G_TYPE_STRING, G_TYPE_STRING,
                                           JSC_TYPE_VALUE, G_TYPE_STRING));
  auto post_bytes = adopt(jsc_value_new_function(
      context.get(), "postBytes", G_CALLBACK(native_post_bytes), hold(), release, G_TYPE_NONE, 4,
      G_TYPE_STRING, JSC_TYPE_VALUE, JSC_TYPE_VALUE, G_TYPE_STRING));
  auto next_id = adopt(jsc_value_new_function(context.get(), "nextId", G_CALLBACK(native_next_id),
                                              this, nullptr, G_TYPE_DOUBLE, 0));
  auto parts =
      adopt(jsc_value_function_call(factory.get(), JSC_TYPE_VALUE, post.get(), JSC_TYPE_VALUE,
                                    post_bytes.get(), JSC_TYPE_VALUE, next_id.get(), G_TYPE_NONE));
  if (!parts || !jsc_value_is_array(parts.get())) return;
  auto object = adopt(jsc_value_object_get_property_at_index(parts.get(), 0));
  binding->deliver = adopt(jsc_value_object_get_property_at_index(parts.get(), 1));
  // Neither writable nor configurable: page code cannot replace or wrap it.
  jsc_value_object_define_property_data(global.get(), name.c_str(), JSC_VALUE_PROPERTY_ENUMERABLE,
                                        object.get());

  auto& slot = frames_[frame_id];
  bool known = slot != nullptr;
  // The dispatcher keeps the old document's context alive, and that context
  // keeps the binding: drop it so the old document can be collected.
  if (slot) {
    slot->deliver.reset();
    slot->left = true;
  }
  slot = std::move(binding);
  if (!known)
    g_object_weak_ref(G_OBJECT(frame), on_frame_finalized, new FrameForget{this, frame_id});
}

bool FrameTransport::deliver(WebKitUserMessage* message) {
  using MessageHandler = void (*)(FrameTransport&, WebKitUserMessage*);
  static constexpr NamedHandler<MessageHandler> kMessages[] = {
      {ipc::kCallbackMessage,
       [](FrameTransport& self, WebKitUserMessage* received) {
         GVariant* params = webkit_user_message_get_parameters(received);
         if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(ipc::kCallbackType))) return;
         guint64 frame_id = 0, callback_id = 0;
         const char* payload = nullptr;
         g_variant_get(params, "(tt&s)", &frame_id, &callback_id, &payload);
         auto it = self.frames_.find(frame_id);
         if (it == self.frames_.end() || !it->second->deliver) return;
         auto result = adopt(jsc_value_function_call(it->second->deliver.get(), G_TYPE_DOUBLE,
                                                     static_cast<double>(callback_id),
                                                     G_TYPE_STRING, payload, G_TYPE_NONE));
       }},
  };
  const char* name = webkit_user_message_get_name(message);
  const MessageHandler* handler = name ? find_handler<kMessages>(name) : nullptr;
  if (!handler) return false;
  (*handler)(*this, message);
  return true;
}

void FrameTransport::forget_frame(uint64_t frame_id) {
  auto it = frames_.find(frame_id);
  if (it == frames_.end()) return;
  if (auto page = adopt(static_cast<WebKitWebPage*>(g_weak_ref_get(&it->second->page)))) {
    tell_document_replaced(page.get(), frame_id);
  }
  it->second->deliver.reset();
  it->second->left = true;
  frames_.erase(it);
}

}  // namespace kestrel::extension
