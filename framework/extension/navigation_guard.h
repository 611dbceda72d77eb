// Applies the program's navigation policy to main-frame document loads at
// send-request time. Refused requests are rewritten to the refusal scheme
// (see ipc_messages.h); loads that go ahead are reported to the UI process.
#pragma once

#include <webkit/webkit-web-process-extension.h>

#include <string>
#include <vector>

namespace kestrel::extension {

// Whether `request` loads the main frame's document (see main_frame_load.h).
bool loads_main_frame_document(WebKitWebPage* page, WebKitURIRequest* request);

class NavigationGuard {
 public:
  NavigationGuard(std::string secret, std::vector<std::string> local_host_names)
      : secret_(std::move(secret)), local_host_names_(std::move(local_host_names)) {}

  // WebKitWebPage::send-request, for every request of every frame, redirects
  // included. Never cancels the request: cancelling would tear down the
  // current page.
  void on_send_request(WebKitWebPage* page, WebKitURIRequest* request) const;

 private:
  std::string secret_;
  std::vector<std::string> local_host_names_;
};

}  // namespace kestrel::extension
