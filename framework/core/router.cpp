// Routing of page calls: permission check, then the plug-in named in the
// command, or the program's invoke handler.
#include <cstdint>
#include <string>

#include "context/call_origin.h"
#include "context/command_authority.h"
#include "framework/core/app_core.h"

namespace kestrel {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// "plugin:<name>|<command>" split into its two parts.
std::optional<std::pair<std::string_view, std::string_view>> split_plugin_command(
    std::string_view command) {
  if (!command.starts_with(kPluginPrefix)) return std::nullopt;
  const std::string_view rest = command.substr(kPluginPrefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return std::pair{rest, std::string_view{}};
  return std::pair{rest.substr(0, bar), rest.substr(bar + 1)};
}

mirel::AccessDecision check_access(AppCore& core, const InvokeRequest& request) {
  const auto page_url = url::parse(request.frame_url);
  if (!page_url || !core.content_url) {
    // A frame without a URL matches no execution context.
    return {false, {}, mirel::not_allowed_text(request.command)};
  }
  const mirel::CallOrigin origin = mirel::classify_call_origin(
      *page_url, core.local_content_host, *core.content_url, core.custom_schemes);
  std::lock_guard lock(core.authority_mutex);
  return core.context.authority.check(request.command, request.window_label, request.webview_label,
                                      origin);
}

// The memo's key: the four texts, each after its length, so that no two
// different calls can share one.
std::string access_key(const InvokeRequest& request) {
  std::string key;
  key.reserve(request.frame_url.size() + request.command.size() + request.window_label.size() +
              request.webview_label.size() + 4 * sizeof(uint32_t));
  for (std::string_view part :
       {std::string_view(request.frame_url), std::string_view(request.command),
        std::string_view(request.window_label), std::string_view(request.webview_label)}) {
    const auto size = static_cast<uint32_t>(part.size());
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(part);
  }
  return key;
}

// A page makes its calls from a few documents and commands: their decisions
// are kept (a bounded number; the memo starts over when full) so that a burst
// of calls parses each URL and matches each pattern once.
constexpr size_t kMemoLimit = 256;

mirel::AccessDecision remembered_access(AppCore& core, const InvokeRequest& request) {
  std::string key = access_key(request);
  auto& memo = core.access_memo;
  {
    std::lock_guard lock(memo.mutex);
    if (const auto it = memo.decisions.find(key); it != memo.decisions.end()) return it->second;
  }
  mirel::AccessDecision decision = check_access(core, request);
  std::lock_guard lock(memo.mutex);
  if (memo.decisions.size() >= kMemoLimit) memo.decisions.clear();
  memo.decisions.emplace(std::move(key), decision);
  return decision;
}

}  // namespace

std::shared_ptr<Plugin> find_plugin(const AppCore& core, std::string_view name) {
  for (const auto& plugin : core.core_plugins) {
    if (plugin->name() == name) return plugin;
  }
  for (const auto& plugin : core.plugins) {
    if (plugin->name() == name) return plugin;
  }
  return nullptr;
}

void route_call(const std::shared_ptr<AppCore>& core, InvokeRequest request, ReplyChannel reply) {
  mirel::AccessDecision decision = remembered_access(*core, request);
  if (!decision.allowed) {
    reply.reject(decision.refusal.empty() ? mirel::not_allowed_text(request.command)
                                          : decision.refusal);
    return;
  }

  // The router keeps `reply` as its own handle for the not-found answer; the
  // call gets a copy. When a handler takes the call, the router lets its
  // handle go, so a call dropped by the handler is rejected, not left pending.
  CommandCall call{request.command,
                   std::move(request.body),
                   WebviewRef{request.webview_label, request.window_label, request.frame_id,
                              std::make_shared<AppHandle>(core)},
                   std::move(decision.grants),
                   nullptr,
                   reply};

  if (const auto parts = split_plugin_command(request.command)) {
    const auto plugin = find_plugin(*core, parts->first);
    if (plugin && !parts->second.empty()) {
      call.global_scope = core->context.authority.global_scope(plugin->name());
      if (plugin->handle_command(parts->second, call)) return;
    }
  } else if (core->invoke_handler) {
    if (core->invoke_handler(std::move(call))) return;
  }
  reply.reject(mirel::not_found_text(request.command));
}

}  // namespace kestrel
