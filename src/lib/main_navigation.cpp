#include "src/lib/main_navigation.h"

#include "framework/plugins/opener.h"
#include "src/lib/navigation_policy.h"
#include "src/lib/shell_constants.h"

namespace mirel {

bool handle_main_navigation(const kestrel::AppHandle& app, const kestrel::url::Url& url) {
  const NavigationDecision decision =
      decide_navigation(url, shell::kServiceOrigin, shell::kServiceDomain);
  // The opener's result is not looked at: a failure leaves the navigation
  // cancelled and nothing else.
  if (decision.hand_out) (void)kestrel::plugins::open_url(*decision.hand_out);
  if (decision.redirect) {
    if (auto window = app.get_window(shell::kMainWindowLabel)) {
      if (auto login = kestrel::url::parse(*decision.redirect); login.ok()) {
        (void)window->load_url(*login);
      }
    }
  }
  return decision.goes_ahead;
}

}  // namespace mirel
