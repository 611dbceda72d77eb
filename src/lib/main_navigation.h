// The navigation handler of the main window: applies the navigation policy
// with its side effects (hand-out to the system, login redirect).
#pragma once

#include "framework/core/app_handle.h"
#include "framework/url/url.h"

namespace mirel {

// True lets the main-frame navigation go ahead. A foreign web, mail or
// telephone URL (or the open-external target) is handed to the system's
// default handler; another service route is cancelled and the window "main"
// is sent to the login page of its locale. Runs on the event-loop thread.
bool handle_main_navigation(const kestrel::AppHandle& app, const kestrel::url::Url& url);

}  // namespace mirel
