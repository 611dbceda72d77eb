#include "framework/extension/frame_transport.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "framework/base/handler_table.h"
#include "framework/core/ipc_messages.h"
#include "framework/extension/answer_text.h"
#include "framework/extension/document_origin.h"
#include "framework/page_scripts/transport.h"
#include "framework/url/url.h"

#include "extension_js.h"  // generated from the .js files of this folder

namespace kestrel::extension {
namespace {

// Builds the page-side object around three native functions: post(calls),
// postBytes(id, command, bytes, url) and nextId(). Evaluated in the frame
// before any page script, so the built-ins it captures are the pristine ones.
// The page's calls come in batches: post() takes every call made since the
// last one as one string, so a burst of calls costs one crossing into native
// code and one message per batch, not a wrapper object and a message each.
// Each call carries the URL of the calling document, read from the frame's
// own location object (its href cannot be redefined by the page): the frame
// loader's URL moves on to a navigation that WebKit then refuses, while the
// document stays. Answers come back one by one, to settleOne().
constexpr std::string_view kTransportSource = generated::kFrameTransportJs;  // frame_transport.js

// The errors of calls that cannot go out or cannot be answered, as JSON text.
constexpr const char* kFrameGoneText = "\"the calling frame is gone\"";
constexpr const char* kDocumentLeftText = "\"the calling document has left its frame\"";

std::string origin_of(std::string_view uri) {
  auto parsed = url::parse(uri);
  if (!parsed) return "invalid:" + std::string(uri);
  return parsed->origin();
}

// What one post function is bound to: the frame, and the last frame URI seen
// to belong to the transport's origin (so a burst of calls from one document
// parses its URI once).
struct PostTarget {
  PostTarget(FrameTransport& t, std::shared_ptr<FrameBinding> b)
      : transport(t), binding(std::move(b)) {}
  FrameTransport& transport;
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

// The reply to a batch of calls: the first answer the UI process gave to
// any of them. The others come in messages of their own.
void on_first_answer(GObject* source, GAsyncResult* result, gpointer transport) {
  auto reply =
      adopt(webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr));
  if (reply) static_cast<FrameTransport*>(transport)->settle(reply.get());
}

// The calls of one post, on their way out: those the document may make go
// to the UI process in one message, the others are refused at once.
class OutgoingCalls {
 public:
  explicit OutgoingCalls(PostTarget& target)
      : target_(target),
        page_(adopt(static_cast<WebKitWebPage*>(g_weak_ref_get(&target.binding->page)))),
        frame_(adopt(static_cast<WebKitFrame*>(g_weak_ref_get(&target.binding->frame)))) {}

  void add(uint64_t id, std::string_view command, std::string_view document_url,
           std::string_view json, const void* bytes, gsize length, bool raw) {
    if (!page_ || !frame_) return refuse(id, kFrameGoneText);
    if (target_.binding->left || !same_origin(target_, document_url)) {
      return refuse(id, kDocumentLeftText);
    }
    // ipc::kCallType, built from its parts (a format string would be parsed
    // again for every call); each text is copied once, straight into its part.
    auto text = [](std::string_view t) {
      return g_variant_new_take_string(g_strndup(t.data(), t.size()));
    };
    GVariant* parts[] = {
        g_variant_new_uint64(id),
        text(command),
        text(document_url),
        g_variant_new_boolean(raw),
        text(json),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes ? bytes : "", raw ? length : 0, 1),
    };
    calls_.push_back(g_variant_new_tuple(parts, G_N_ELEMENTS(parts)));
  }

  // Sends what may go. Returns the refused calls' answers for settleAll(),
  // as JSON text, or null when none was refused.
  char* finish() {
    if (!calls_.empty()) {
      const auto& binding = *target_.binding;
      GVariant* parts[] = {
          g_variant_new_uint64(binding.frame_id),
          g_variant_new_uint64(binding.token),
          g_variant_new_boolean(binding.main_frame),
          g_variant_new_boolean(binding.own_origin),
          g_variant_new_array(G_VARIANT_TYPE(ipc::kCallType), calls_.data(), calls_.size()),
      };
      webkit_web_page_send_message_to_view(
          page_.get(),
          webkit_user_message_new(ipc::kInvokeMessage,
                                  g_variant_new_tuple(parts, G_N_ELEMENTS(parts))),
          nullptr, on_first_answer, &target_.transport);
      calls_.clear();
    }
    if (refused_.empty()) return nullptr;
    refused_.back() = ']';
    return g_strdup(refused_.c_str());
  }

 private:
  // `error_json` is one of the fixed texts above: no character in it needs
  // escaping but quotes.
  void refuse(uint64_t id, std::string_view error_json) {
    refused_ += refused_.empty() ? "[\"" : "\"";
    refused_ += std::to_string(id);
    refused_ += "\",\"0\",\"";
    for (char c : error_json) {
      if (c == '"' || c == '\\') refused_.push_back('\\');
      refused_.push_back(c);
    }
    refused_ += "\",";
  }

  PostTarget& target_;
  GObjectPtr<WebKitWebPage> page_;
  GObjectPtr<WebKitFrame> frame_;
  std::vector<GVariant*> calls_;  // floating, of ipc::kCallType
  std::string refused_;           // a JSON array of strings, without its closing bracket
};

std::optional<uint64_t> call_id(std::string_view text) {
  uint64_t id = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

// Splits `text` at the first `separator`: what comes before, and the rest
// after it in `text`. Nothing when there is none.
std::optional<std::string_view> take_until(std::string_view& text, char separator) {
  const size_t at = text.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view field = text.substr(0, at);
  text.remove_prefix(at + 1);
  return field;
}

// post(calls), bound to one FrameBinding: records of
//   id US command US document URL US JSON text RS
// Neither the JSON text nor a URL holds a raw control character, and the
// page side refuses a command name that does, or that is not well-formed
// UTF-16 (the text would reach here cut short where it stops being so).
char* native_post(const char* text, gpointer data) {
  auto& target = **static_cast<std::shared_ptr<PostTarget>*>(data);
  OutgoingCalls calls(target);
  std::string_view rest = text ? text : "";
  while (auto record = take_until(rest, '\x1e')) {
    std::string_view fields = *record;
    auto id_text = take_until(fields, '\x1f');
    auto command = take_until(fields, '\x1f');
    auto url = take_until(fields, '\x1f');
    auto id = id_text ? call_id(*id_text) : std::nullopt;
    if (!id || !command || !url) continue;  // not from the page side's own code
    calls.add(*id, *command, *url, fields, nullptr, 0, false);
  }
  return calls.finish();
}

// postBytes(id, command, bytes, url), bound to one FrameBinding.
char* native_post_bytes(double id, const char* command, JSCValue* bytes, const char* url,
                        gpointer data) {
  auto& target = **static_cast<std::shared_ptr<PostTarget>*>(data);
  OutgoingCalls calls(target);
  gsize length = 0;
  const void* data_bytes = nullptr;
  if (bytes && jsc_value_is_typed_array(bytes)) {
    data_bytes = jsc_value_typed_array_get_data(bytes, &length);
  }
  if (command && id >= 1) {
    calls.add(static_cast<uint64_t>(id), command, url ? url : "", "null", data_bytes, length, true);
  }
  return calls.finish();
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
    : token((static_cast<uint64_t>(g_random_int()) << 32) | g_random_int()),
      frame_id(webkit_frame_get_id(frame_)),
      main_frame(webkit_frame_is_main_frame(frame_)),
      origin(std::move(origin_)) {
  g_weak_ref_init(&page, page_);
  g_weak_ref_init(&frame, frame_);
}

FrameBinding::~FrameBinding() {
  g_weak_ref_clear(&page);
  g_weak_ref_clear(&frame);
}

void FrameBinding::send_queued() {
  if (flush) auto done = adopt(jsc_value_function_call(flush.get(), G_TYPE_NONE));
}

void FrameBinding::settle(uint64_t call_id, bool ok, const char* json_text) {
  if (!settle_one) return;
  auto done =
      adopt(jsc_value_function_call(settle_one.get(), G_TYPE_DOUBLE, static_cast<double>(call_id),
                                    G_TYPE_BOOLEAN, ok, G_TYPE_STRING, json_text, G_TYPE_NONE));
}

void FrameBinding::leave(const char* error_json) {
  if (fail_all) {
    auto done =
        adopt(jsc_value_function_call(fail_all.get(), G_TYPE_STRING, error_json, G_TYPE_NONE));
  }
  // The page side keeps the document's context alive, and that context
  // keeps the binding: let go of it so the old document can be collected.
  deliver.reset();
  settle_one.reset();
  flush.reset();
  fail_all.reset();
  left = true;
}

FrameTransport::FrameTransport() : origin_world_(adopt(webkit_script_world_new())) {}

bool FrameTransport::has_own_origin(WebKitFrame* frame, std::string_view uri) const {
  auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, origin_world_.get()));
  if (!context) return false;
  constexpr std::string_view kOrigin = "self.origin";
  auto value = adopt(jsc_context_evaluate(context.get(), kOrigin.data(), kOrigin.size()));
  if (!value || !jsc_value_is_string(value.get())) return false;
  g_autofree char* origin = jsc_value_to_string(value.get());
  return origin && has_own_url_origin(origin, uri);
}

void FrameTransport::install(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame) {
  auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  auto global = adopt(jsc_context_get_global_object(context.get()));
  const char* frame_uri = webkit_frame_get_uri(frame);
  std::string origin = origin_of(frame_uri ? frame_uri : "");
  const bool own_origin = has_own_origin(frame, frame_uri ? frame_uri : "");
  uint64_t frame_id = webkit_frame_get_id(frame);
  const std::string name(kTransportObject);
  // A new document in the frame. Sent before any of its scripts run, so the
  // UI process drops the earlier document's subscriptions before the new
  // one makes its own. Also for a frame first seen here: the frame may have
  // come over from another web process. Calls the earlier document made
  // just before go first.
  if (auto it = frames_.find(frame_id); it != frames_.end()) it->second->send_queued();
  tell_document_replaced(page, frame_id);

  if (jsc_value_object_has_property(global.get(), name.c_str())) {
    // The window object is kept when a frame's initial empty document is
    // replaced by one of the same origin; the transport stays and follows.
    if (auto it = frames_.find(frame_id); it != frames_.end()) {
      it->second->origin = origin;
      it->second->own_origin = own_origin;
    }
    return;
  }

  auto binding = std::make_shared<FrameBinding>(page, frame, origin);
  binding->own_origin = own_origin;
  auto factory =
      adopt(jsc_context_evaluate(context.get(), kTransportSource.data(), kTransportSource.size()));
  // Both post functions share one target; each holds it as long as it lives.
  auto target = std::make_shared<PostTarget>(*this, binding);
  auto hold = [&target] { return new std::shared_ptr<PostTarget>(target); };
  GDestroyNotify release = [](gpointer p) { delete static_cast<std::shared_ptr<PostTarget>*>(p); };
  auto post = adopt(jsc_value_new_function(context.get(), "post", G_CALLBACK(native_post), hold(),
                                           release, G_TYPE_STRING, 1, G_TYPE_STRING));
  auto post_bytes = adopt(jsc_value_new_function(
      context.get(), "postBytes", G_CALLBACK(native_post_bytes), hold(), release, G_TYPE_STRING, 4,
      G_TYPE_DOUBLE, G_TYPE_STRING, JSC_TYPE_VALUE, G_TYPE_STRING));
  auto next_id = adopt(jsc_value_new_function(context.get(), "nextId", G_CALLBACK(native_next_id),
                                              this, nullptr, G_TYPE_DOUBLE, 0));
  auto parts =
      adopt(jsc_value_function_call(factory.get(), JSC_TYPE_VALUE, post.get(), JSC_TYPE_VALUE,
                                    post_bytes.get(), JSC_TYPE_VALUE, next_id.get(), G_TYPE_NONE));
  if (!parts || !jsc_value_is_array(parts.get())) return;
  auto object = adopt(jsc_value_object_get_property_at_index(parts.get(), 0));
  binding->deliver = adopt(jsc_value_object_get_property_at_index(parts.get(), 1));
  binding->settle_one = adopt(jsc_value_object_get_property_at_index(parts.get(), 2));
  binding->flush = adopt(jsc_value_object_get_property_at_index(parts.get(), 3));
  binding->fail_all = adopt(jsc_value_object_get_property_at_index(parts.get(), 4));
  // Neither writable nor configurable: page code cannot replace or wrap it.
  jsc_value_object_define_property_data(global.get(), name.c_str(), JSC_VALUE_PROPERTY_ENUMERABLE,
                                        object.get());

  auto& slot = frames_[frame_id];
  bool known = slot != nullptr;
  // The dispatcher keeps the old document's context alive, and that context
  // keeps the binding: drop it so the old document can be collected.
  if (slot) slot->leave(kDocumentLeftText);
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
      {ipc::kReplyMessage,
       [](FrameTransport& self, WebKitUserMessage* received) { self.settle(received); }},
  };
  static_assert(names_are_unique(kMessages));
  const char* name = webkit_user_message_get_name(message);
  const MessageHandler* handler = name ? find_handler<kMessages>(name) : nullptr;
  if (!handler) return false;
  (*handler)(*this, message);
  return true;
}

void FrameTransport::settle(WebKitUserMessage* reply) {
  GVariant* params = webkit_user_message_get_parameters(reply);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(ipc::kReplyType))) return;
  // Read part by part: a format string would be parsed again for every
  // answer.
  GVariant* parts[5];
  for (gsize i = 0; i < G_N_ELEMENTS(parts); ++i) parts[i] = g_variant_get_child_value(params, i);
  auto it = frames_.find(g_variant_get_uint64(parts[0]));
  // An answer to a call of an earlier document of the frame finds nobody.
  if (it != frames_.end() && it->second->token == g_variant_get_uint64(parts[1])) {
    std::string file_text;
    it->second->settle(g_variant_get_uint64(parts[2]), g_variant_get_boolean(parts[3]),
                       answer_text(reply, parts[4], file_text));
  }
  for (GVariant* part : parts) g_variant_unref(part);
}

void FrameTransport::forget_frame(uint64_t frame_id) {
  auto it = frames_.find(frame_id);
  if (it == frames_.end()) return;
  if (auto page = adopt(static_cast<WebKitWebPage*>(g_weak_ref_get(&it->second->page)))) {
    it->second->send_queued();
    tell_document_replaced(page.get(), frame_id);
  }
  it->second->leave(kFrameGoneText);
  frames_.erase(it);
}

}  // namespace kestrel::extension
