// Applies the program's navigation policy to main-frame document loads at
// send-request time. Refused requests are rewritten to the refusal scheme
// (see ipc_messages.h); loads that go ahead are reported to the UI process.
#pragma once

#include <webkit/webkit-web-process-extension.h>

#include <string>

namespace kestrel::extension {

class NavigationGuard {
 public:
  explicit NavigationGuard(std::string secret) : secret_(std::move(secret)) {}

  // WebKitWebPage::send-request. Never cancels the request: cancelling would
  // tear down the current page.
  void on_send_request(WebKitWebPage* page, WebKitURIRequest* request) const;

 private:
  std::string secret_;
};

}  // namespace kestrel::extension
