// The page-to-native transport: defines the transport object in every frame
// when its window object is cleared, forwards calls to the UI process with
// the calling document's own URL (and whether the document has that URL's
// origin), delivers native callbacks to the frame, and tells the UI process
// when a frame's document is replaced or the frame goes.
#pragma once

#include <webkit/webkit-web-process-extension.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "framework/base/gobject_ptr.h"

namespace kestrel::extension {
using kestrel::adopt;
using kestrel::GObjectPtr;
using kestrel::retain;

// The transport of one document in one frame.
struct FrameBinding {
  FrameBinding(WebKitWebPage* page, WebKitFrame* frame, std::string origin);
  ~FrameBinding();
  FrameBinding(const FrameBinding&) = delete;
  FrameBinding& operator=(const FrameBinding&) = delete;

  // Sends the calls the document made but the page side has not posted yet.
  void send_queued();
  // Settles one of the document's calls.
  void settle(uint64_t call_id, bool ok, const char* json_text);
  // The document left the frame, or the frame went: its calls still
  // waiting for an answer fail with `error_json`, as no answer can reach
  // them any more.
  void leave(const char* error_json);

  // Random: tells the answers meant for this document from those meant for
  // another one of the frame with the same call ids.
  uint64_t token;
  GWeakRef page;
  GWeakRef frame;
  uint64_t frame_id = 0;
  bool main_frame = false;
  // Origin of the document the transport was defined for: a call made after
  // the frame moved on to another origin is refused, so a stale function
  // cannot borrow the new document's origin.
  std::string origin;
  // Whether the document's own security origin is `origin`; false for an
  // opaque one (a sandboxed document, say), whose calls then name no origin
  // a grant can list.
  bool own_origin = false;
  // Set once another document took the frame, or the frame went: a call
  // made afterwards is refused.
  bool left = false;
  GObjectPtr<JSCValue> deliver;     // the frame's callback dispatcher
  GObjectPtr<JSCValue> settle_one;  // settles one call by id
  GObjectPtr<JSCValue> flush;       // posts the calls queued on the page side
  GObjectPtr<JSCValue> fail_all;    // fails every call still waiting
};

class FrameTransport {
 public:
  FrameTransport();
  FrameTransport(const FrameTransport&) = delete;
  FrameTransport& operator=(const FrameTransport&) = delete;

  // WebKitScriptWorld::window-object-cleared.
  void install(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame);
  // A kestrel.callback or kestrel.reply message; false when the message is
  // neither.
  bool deliver(WebKitUserMessage* message);
  // The answer to one call (ipc::kReplyType).
  void settle(WebKitUserMessage* reply);
  void forget_frame(uint64_t frame_id);

  // Callback identifiers are unique in the process, so an event meant for a
  // frame's earlier document never reaches the next one.
  double next_callback_id() { return next_callback_id_++; }

 private:
  // Whether the frame's current document has the origin its URL names, read
  // in a script world of the transport's own, where page script changes
  // nothing.
  bool has_own_origin(WebKitFrame* frame, std::string_view uri) const;

  GObjectPtr<WebKitScriptWorld> origin_world_;
  std::unordered_map<uint64_t, std::shared_ptr<FrameBinding>> frames_;
  double next_callback_id_ = 1;
};

}  // namespace kestrel::extension
