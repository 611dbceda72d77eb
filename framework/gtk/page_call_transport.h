// The UI half of the page-call transport: takes the batches of calls the
// web process extension sends (framework/extension/frame_transport.cpp is
// the other half), hands each call to the window's invoke hook, and sends
// each answer back to the document that made the call. Used on the
// event-loop thread only; answers may be given on any thread.
#pragma once

#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "framework/base/gobject_ptr.h"
#include "framework/core/invoke.h"
#include "framework/gtk/call_message_parts.h"
#include "framework/gtk/loop_queue.h"

namespace kestrel::gtk {

using InvokeHook = std::function<void(InvokeRequest, ReplyChannel)>;

class PageCallTransport : public std::enable_shared_from_this<PageCallTransport> {
 public:
  // Calls come from `view`, which must outlive the transport or be let go
  // with view_gone(); `label` names the window and its web view.
  PageCallTransport(WebKitWebView* view, std::string label, std::shared_ptr<LoopQueue> loop,
                    InvokeHook on_invoke)
      : view_(view),
        label_(std::move(label)),
        loop_(std::move(loop)),
        on_invoke_(std::move(on_invoke)) {}
  PageCallTransport(const PageCallTransport&) = delete;
  PageCallTransport& operator=(const PageCallTransport&) = delete;

  // A message of ipc::kInvokeMessage.
  void receive_invoke(WebKitUserMessage* message);

  // The view is gone: later answers go nowhere.
  void view_gone();

 private:
  // The document that made a batch of page calls.
  struct Caller {
    uint64_t frame_id;
    uint64_t document_token;
    bool main_frame;
    bool own_origin;  // the document's own origin is its URL's
    uint64_t batch;   // which message of the transport's it came in
  };
  void receive_call(const Caller& caller, GVariant* call);
  // Sends an answer to its caller.
  void answer(const Caller& caller, const ReadyAnswer& ready);

  WebKitWebView* view_;
  std::string label_;
  std::shared_ptr<LoopQueue> loop_;
  InvokeHook on_invoke_;
  uint64_t last_batch_ = 0;
  // Batches none of whose calls is answered yet, by number: the first
  // answer is the batch message's reply.
  std::unordered_map<uint64_t, GObjectPtr<WebKitUserMessage>> unreplied_;
};

}  // namespace kestrel::gtk
