/*
 * Holds the deep-link plug-in's state and page command. initialize creates a DeepLink and manages
 * it on the application. When the config has a desktop section, it checks the launch arguments
 * against the configured schemes and records a matching URL through set_current. set_current
 * stores the URLs under the mutex and emits the new-URL event. on_open_url listens for that event
 * and parses its payload back into URLs with parse_new_url_payload.
 */
#include "framework/plugins/deep_link.h"

#include <algorithm>

#include "framework/base/handler_table.h"

namespace kestrel::plugins {
namespace {

// Gives each URL's href as a JSON string, in order; an empty list gives [].
Json url_texts(const std::vector<url::Url>& urls) {
  Json texts = Json::array();
  for (const auto& u : urls) texts.push_back(std::string(u.href()));
  return texts;
}

// Silently skips a non-object entry, a missing or non-array "schemes", and any item that is not a
// string.
void add_schemes(const Json& desktop, std::vector<std::string>& out) {
  if (!desktop.is_object() || !desktop.contains("schemes")) return;
  const Json& schemes = desktop.at("schemes");
  if (!schemes.is_array()) return;
  for (const auto& scheme : schemes) {
    if (scheme.is_string()) out.push_back(scheme.get<std::string>());
  }
}

// There are three outcomes: a failed read rejects with its error, nothing recorded resolves null,
// and otherwise the reply is the array of URL texts.
void get_current(const DeepLink& state, CommandCall& call) {
  auto current = state.get_current();
  if (!current) {
    call.reply.reject(current.error());
  } else if (!current->has_value()) {
    call.reply.resolve(nullptr);
  } else {
    call.reply.resolve(url_texts(**current));
  }
}

using Handler = void (*)(const DeepLink&, CommandCall&);

constexpr NamedHandler<Handler> kHandlers[] = {
    {"get_current", get_current},
};

}  // namespace

Result<std::optional<std::vector<url::Url>>> DeepLink::get_current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void DeepLink::on_open_url(std::function<void(std::vector<url::Url>)> hook) const {
  app_.listen(std::string(kDeepLinkNewUrlEvent), [hook = std::move(hook)](const Event& event) {
    if (auto urls = parse_new_url_payload(event.payload_json)) hook(std::move(*urls));
  });
}

// The payload is built before locking. The lock is released before emitting, so hooks run on this
// thread can call get_current without blocking on the non-recursive mutex.
void DeepLink::set_current(std::vector<url::Url> urls) {
  const Json payload = url_texts(urls);
  {
    std::lock_guard lock(mutex_);
    current_ = std::move(urls);
  }
  app_.emit(kDeepLinkNewUrlEvent, payload);
}

// For example, {"desktop": [{"schemes": ["myapp"]}, {"schemes": ["other", 5]}]} gives ["myapp",
// "other"]. A config without "desktop" gives an empty list.
std::vector<std::string> desktop_schemes(const Json& config) {
  std::vector<std::string> schemes;
  if (!config.is_object() || !config.contains("desktop")) return schemes;
  const Json& desktop = config.at("desktop");
  if (desktop.is_array()) {
    for (const auto& entry : desktop) add_schemes(entry, schemes);
  } else {
    add_schemes(desktop, schemes);
  }
  return schemes;
}

std::optional<url::Url> launch_deep_link(std::span<const std::string> argv,
                                         std::span<const std::string> schemes) {
  if (argv.size() != 2) return std::nullopt;
  auto parsed = url::parse(argv[1]);
  if (!parsed) return std::nullopt;
  const std::string_view scheme = parsed->scheme();
  if (std::ranges::find(schemes, scheme) == schemes.end()) return std::nullopt;
  return std::move(*parsed);
}

// All or nothing: one non-string or unparsable item rejects the whole payload. An empty array
// gives an empty vector, not nullopt.
std::optional<std::vector<url::Url>> parse_new_url_payload(std::string_view payload_json) {
  const auto payload = parse_json(payload_json);
  if (!payload || !payload->is_array()) return std::nullopt;
  std::vector<url::Url> urls;
  for (const auto& item : *payload) {
    if (!item.is_string()) return std::nullopt;
    auto parsed = url::parse(item.get_ref<const std::string&>());
    if (!parsed) return std::nullopt;
    urls.push_back(std::move(*parsed));
  }
  return urls;
}

// The state is created and managed before the config check, so get_current answers null even
// without a desktop section.
Status DeepLinkPlugin::initialize(AppHandle& app, const Json& config) {
  state_ = std::make_shared<DeepLink>(app);
  app.manage(state_);
  if (!config.is_object() || !config.contains("desktop")) return {};
  const auto schemes = desktop_schemes(config);
  const auto& argv = app.launch_args();
  if (auto launch_url = launch_deep_link(argv, schemes)) {
    // The link is one-shot: a restarted program does not get it again.
    app.set_restart_args({argv.front()});
    state_->set_current({std::move(*launch_url)});
  }
  return {};
}

bool DeepLinkPlugin::handle_command(std::string_view command, CommandCall& call) {
  // state_ is set by initialize, which must run before any command arrives.
  const Handler* handler = find_handler<kHandlers>(command);
  if (!handler) return false;
  (*handler)(*state_, call);
  return true;
}

}  // namespace kestrel::plugins
