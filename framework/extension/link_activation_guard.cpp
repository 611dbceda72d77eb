#include "framework/extension/link_activation_guard.h"

#include <memory>
#include <string_view>

#include "framework/core/ipc_messages.h"
#include "framework/extension/link_activation.h"
#include "framework/extension/navigation_policy.h"

#include "extension_js.h"  // generated from the .js files of this folder

namespace kestrel::extension {
namespace {

constexpr const char* kWorldName = "kestrel-link-activation";
constexpr const char* kInstalledMark = "__kestrelLinkActivation";

// Runs in the extension's script world, so page script can neither see nor
// replace what it uses. Each listener decides at the very end of the event's
// dispatch: it is added to the window, last, when the event reaches the
// window's capture phase, so every handler of the page has had its say and a
// default the page prevented is left alone. judge(url, fragmentPossible)
// applies the navigation policy to a navigation of the main frame and gives
// true when it refused it.
constexpr std::string_view kListenerSource =
    generated::kLinkActivationListenerJs;  // link_activation_listener.js

struct PageRef {
  explicit PageRef(WebKitWebPage* page, const LinkActivationGuard* guard) : guard(guard) {
    g_weak_ref_init(&weak, page);
  }
  ~PageRef() { g_weak_ref_clear(&weak); }
  PageRef(const PageRef&) = delete;
  PageRef& operator=(const PageRef&) = delete;
  GWeakRef weak;
  const LinkActivationGuard* guard;
};

// judge(url, fragmentPossible): the navigation targets the main frame.
gboolean native_judge(const char* url, gboolean fragment_possible, gpointer data) {
  auto* ref = static_cast<PageRef*>(data);
  auto page = adopt(static_cast<WebKitWebPage*>(g_weak_ref_get(&ref->weak)));
  if (!page || !url) return FALSE;
  const char* current = webkit_web_page_get_uri(page.get());
  if (!refuses_main_frame_activation(url, current ? current : "", fragment_possible,
                                     kestrel_navigation_goes_ahead)) {
    return FALSE;
  }
  ref->guard->report_refused(page.get(), url);
  return TRUE;
}

}  // namespace

LinkActivationGuard::LinkActivationGuard(std::string secret)
    : secret_(std::move(secret)), world_(adopt(webkit_script_world_new_with_name(kWorldName))) {}

void LinkActivationGuard::start() {
  g_signal_connect(world_.get(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   this);
}

void LinkActivationGuard::on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page,
                                                   WebKitFrame* frame, gpointer self) {
  static_cast<LinkActivationGuard*>(self)->install(page, frame);
}

void LinkActivationGuard::install(WebKitWebPage* page, WebKitFrame* frame) {
  auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, world_.get()));
  auto global = adopt(jsc_context_get_global_object(context.get()));
  // A frame's initial empty document hands its window on to a same-origin
  // successor; the listeners are already there.
  if (jsc_value_object_has_property(global.get(), kInstalledMark)) return;
  auto factory =
      adopt(jsc_context_evaluate(context.get(), kListenerSource.data(), kListenerSource.size()));
  auto judge = adopt(jsc_value_new_function(
      context.get(), "judge", G_CALLBACK(native_judge), new PageRef(page, this),
      [](gpointer p) { delete static_cast<PageRef*>(p); }, G_TYPE_BOOLEAN, 2, G_TYPE_STRING,
      G_TYPE_BOOLEAN));
  if (!factory || !jsc_value_is_function(factory.get())) return;
  auto done =
      adopt(jsc_value_function_call(factory.get(), JSC_TYPE_VALUE, judge.get(), G_TYPE_NONE));
  auto mark = adopt(jsc_value_new_boolean(context.get(), TRUE));
  jsc_value_object_define_property_data(global.get(), kInstalledMark,
                                        static_cast<JSCValuePropertyFlags>(0), mark.get());
}

void LinkActivationGuard::report_refused(WebKitWebPage* page, std::string_view url) const {
  std::string refused = ipc::refusal_uri(secret_, url);
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new(ipc::kRefusedMessage,
                              g_variant_new(ipc::kRefusedType, refused.c_str())),
      nullptr, nullptr, nullptr);
}

}  // namespace kestrel::extension
