#include "src/lib/deep_link_handlers.h"

#include <optional>
#include <string>

#include "framework/base/json.h"
#include "framework/url/form_urlencoded.h"
#include "src/lib/service_pages.h"
#include "src/lib/shell_constants.h"
#include "src/lib/window_handlers.h"

namespace mirel {
namespace {

std::optional<std::string> sign_in_code(const kestrel::url::Url& url) {
  if (url.scheme() != shell::kDeepLinkScheme) return std::nullopt;
  if (!url.has_host() || url.hostname() != shell::kSignInHost) return std::nullopt;
  for (auto& [name, value] : kestrel::url::parse_form_urlencoded(url.query().value_or(""))) {
    if (name == shell::kSignInCodeKey) return std::move(value);
  }
  return std::nullopt;
}

enum class PageLoad { normal, unstored };

// Loads `page` in the window "main" and shows it; nothing when the window is
// missing. A page that does not parse is not loaded, but the window is shown.
void open_in_main_window(const kestrel::AppHandle& app, const std::string& page,
                         PageLoad load = PageLoad::normal) {
  auto window = app.get_window(shell::kMainWindowLabel);
  if (!window) return;
  if (auto target = kestrel::url::parse(page); target.ok()) {
    (void)(load == PageLoad::unstored ? window->load_url_unstored(*target)
                                      : window->load_url(*target));
  }
  show_main_window(app);
}

}  // namespace

void handle_deep_link_urls(const kestrel::AppHandle& app, std::span<const kestrel::url::Url> urls) {
  for (const auto& url : urls) {
    auto code = sign_in_code(url);
    if (!code) continue;
    // The completion URL carries the sign-in code: nothing of it may reach
    // the disk cache.
    open_in_main_window(app, sign_in_completion_url(shell::kServiceOrigin, *code),
                        PageLoad::unstored);
  }
}

void handle_deep_link_event(const kestrel::AppHandle& app, std::vector<kestrel::url::Url> urls) {
  handle_deep_link_urls(app, urls);
}

void handle_navigate_event(const kestrel::AppHandle& app, const kestrel::Event& event) {
  const auto payload =
      kestrel::Json::parse(event.payload_json, nullptr, /*allow_exceptions=*/false);
  if (!payload.is_object()) return;
  const auto member = payload.find("threadId");
  if (member == payload.end() || !member->is_string()) return;
  open_in_main_window(
      app, thread_page_url(shell::kServiceOrigin, member->get_ref<const std::string&>()));
}

}  // namespace mirel
