// Entry point of the web process extension: one ExtensionState per web
// process, owned by the extension object.
#include <webkit/webkit-web-process-extension.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/ipc_messages.h"
#include "framework/core/startup_mark.h"
#include "framework/extension/frame_transport.h"
#include "framework/extension/link_activation_guard.h"
#include "framework/extension/navigation_guard.h"
#include "framework/extension/unstored_documents.h"

namespace kestrel::extension {
namespace {

// Holds everything the extension's signal handlers share; each handler gets it as its user data,
// and it lives as long as the extension object.
struct ExtensionState {
  // The secret is copied into guard before it is moved into activations; members are initialised
  // in declaration order, with guard before activations, so the copy happens first.
  ExtensionState(std::string secret, std::vector<std::string> local_host_names)
      : guard(secret, std::move(local_host_names)), activations(std::move(secret)) {}
  FrameTransport transport;
  NavigationGuard guard;
  LinkActivationGuard activations;
};

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*,
                         gpointer data) {
  startup_mark("request sent");
  // The main-frame test is made before the guard runs, because the guard may rewrite the request's
  // URI, which would change what the test compares with the page URI.
  keep_unstored_url_in(page, request, loads_main_frame_document(page, request));
  static_cast<ExtensionState*>(data)->guard.on_send_request(page, request);
  // FALSE lets the request go on; the guard only rewrites and never cancels.
  return FALSE;
}

gboolean on_page_message(WebKitWebPage*, WebKitUserMessage* message, gpointer data) {
  // Returns whether the transport took the message; false leaves it to other handlers.
  return static_cast<ExtensionState*>(data)->transport.deliver(message);
}

void on_page_created(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer data) {
  startup_mark("page created");
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), data);
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), data);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer data) {
  static_cast<ExtensionState*>(data)->transport.install(world, page, frame);
}

}  // namespace
}  // namespace kestrel::extension

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, const GVariant* user_data) {
  kestrel::startup_mark("extension loaded");
  using kestrel::extension::ExtensionState;
  std::string secret;
  std::vector<std::string> local_host_names;
  auto* data = const_cast<GVariant*>(user_data);
  // User data of any other shape leaves the secret and the host names empty, so no request is
  // blocked as local, while refusals still happen.
  if (data && g_variant_is_of_type(data, G_VARIANT_TYPE(kestrel::ipc::kInitType))) {
    const char* text = nullptr;
    GVariantIter* names = nullptr;
    // Borrows the string and takes an iterator over the name array, which has to be freed.
    g_variant_get(data, "(&sas)", &text, &names);
    secret = text;
    const char* name = nullptr;
    while (g_variant_iter_next(names, "&s", &name)) local_host_names.emplace_back(name);
    g_variant_iter_free(names);
  }
  // Without the secret every refused navigation would be dropped by the UI
  // process; refusing stays correct, only the handler is not told.
  auto* state = new ExtensionState(std::move(secret), std::move(local_host_names));
  g_object_set_data_full(G_OBJECT(extension), "kestrel-extension-state", state,
                         [](gpointer p) { delete static_cast<ExtensionState*>(p); });
  g_signal_connect(extension, "page-created", G_CALLBACK(kestrel::extension::on_page_created),
                   state);
  // Only the default world gets the transport; the link activation guard listens on a world of its
  // own.
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(kestrel::extension::on_window_object_cleared), state);
  state->activations.start();
  kestrel::startup_mark("extension initialised");
}
