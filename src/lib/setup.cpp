/*
 * Runs once when the event loop is ready. It builds the main window with its start page, user
 * agent, bridge script and navigation handler, then registers the window-event listener, the
 * navigate-event listener and the tray icon, and finally handles deep links. Deep links come last
 * because their handlers find the window by its label. A failed window or tray build comes back as
 * an error status; a start URL that does not parse goes to stop_start_up.
 */
#include "src/lib/setup.h"

#include <string>
#include <vector>

#include "context/start_up_failure.h"
#include "framework/plugins/deep_link.h"
#include "framework/url/url.h"
#include "src/lib/bridge_script.h"
#include "src/lib/deep_link_handlers.h"
#include "src/lib/main_navigation.h"
#include "src/lib/service_pages.h"
#include "src/lib/shell_constants.h"
#include "src/lib/tray.h"
#include "src/lib/user_agent.h"
#include "src/lib/window_handlers.h"

namespace mirel {
namespace {

kestrel::Result<kestrel::Window> build_main_window(const kestrel::AppHandle& app) {
  auto start_url = kestrel::url::parse(start_page_url(shell::kServiceOrigin));
  // The start URL is built from constants, so a parse failure is taken as a fatal start-up error
  // rather than a returned status.
  if (!start_url.ok()) stop_start_up("valid start URL: " + start_url.error());

  return kestrel::WindowBuilder(app, std::string(shell::kMainWindowLabel), *start_url)
      .title(std::string(shell::kProductName))
      .inner_size(shell::kInnerWidth, shell::kInnerHeight)
      .min_inner_size(shell::kMinInnerWidth, shell::kMinInnerHeight)
      .user_agent(user_agent(kestrel::kFrameworkName, shell::kPlatformWord))
      .initialization_script_for_main_only(bridge_script(shell::kProductName))
      .on_navigation(
          [app](const kestrel::url::Url& url) { return handle_main_navigation(app, url); })
      .build();
}

// Hooks the deep-link plug-in and handles the URLs the process was started
// with. The window must exist by now: the handlers look it up by its label.
void handle_launch_deep_links(const kestrel::AppHandle& app) {
  auto deep_link = app.state<kestrel::plugins::DeepLink>();
  // Without the deep-link plug-in's state, no hook is set and no launch URLs are handled.
  if (!deep_link) return;
  deep_link->on_open_url(
      [app](std::vector<kestrel::url::Url> urls) { handle_deep_link_event(app, std::move(urls)); });
  auto current = deep_link->get_current();
  // Both the call and a present list are required; the double dereference unwraps the result and
  // then the optional.
  if (current.ok() && current->has_value()) handle_deep_link_urls(app, **current);
}

}  // namespace

kestrel::Status setup_app(kestrel::App& app) {
  const kestrel::AppHandle handle = app.handle();

  auto window = build_main_window(handle);
  if (!window.ok()) return kestrel::fail(window.error());
  // The listener holds its own copy of the window, taken once the build succeeded.
  window->on_window_event([main_window = *window](const kestrel::WindowEvent& event) {
    handle_main_window_event(main_window, event);
  });

  handle.listen(std::string(shell::kNavigateEvent),
                [handle](const kestrel::Event& event) { handle_navigate_event(handle, event); });

  // Only the error is looked at here; the tray value itself is not used further.
  if (auto tray = build_tray_icon(handle); !tray.ok()) return kestrel::fail(tray.error());

  // Last, so the window and the navigate listener are in place before any launch URL is acted on.
  handle_launch_deep_links(handle);
  return {};
}

}  // namespace mirel
