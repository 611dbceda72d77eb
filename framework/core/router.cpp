#include "framework/core/router.h"

#include <cstdint>
#include <string>

#include "framework/access/call_origin.h"
#include "framework/access/command_authority.h"
#include "framework/core/app_core.h"
#include "framework/core/call_arguments.h"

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

AccessDecision check_access(AppCore& core, const InvokeRequest& request) {
  if (request.opaque_origin) {
    std::lock_guard lock(core.authority_mutex);
    return core.context.authority.check(request.command, request.window_label,
                                        request.webview_label, CallOrigin::make_unlisted());
  }
  const auto page_url = url::parse(request.frame_url);
  if (!page_url || !core.content_url) {
    // A frame without a URL matches no execution context.
    return {false, {}, not_allowed_text(request.command)};
  }
  const CallOrigin origin = classify_call_origin(*page_url, core.local_content_host,
                                                 *core.content_url, core.custom_schemes);
  std::lock_guard lock(core.authority_mutex);
  return core.context.authority.check(request.command, request.window_label, request.webview_label,
                                      origin);
}

AccessDecision remembered_access(AppCore& core, const InvokeRequest& request) {
  // The memo is keyed by URL, which an opaque document shares with the
  // documents that do have its origin.
  if (request.opaque_origin) return check_access(core, request);
  std::string key = AccessMemo::key_of(request.frame_url, request.command, request.window_label,
                                       request.webview_label);
  if (auto known = core.access_memo.find(key)) return std::move(*known);
  AccessDecision decision = check_access(core, request);
  core.access_memo.remember(std::move(key), request.command, decision);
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
  AccessDecision decision = remembered_access(*core, request);
  if (!decision.allowed) {
    reply.reject(decision.refusal.empty() ? not_allowed_text(request.command) : decision.refusal);
    return;
  }
  // A plug-in runs its commands on the loop thread and reads their arguments
  // there: their text is read now. A program command's task reads its own.
  const auto parts = split_plugin_command(request.command);
  if (parts) {
    if (auto read = read_call_arguments(request.body); !read) {
      reply.reject(read.error());
      return;
    }
  }
  // Writing, copying and comparing values recurse: nothing nested deeper than
  // the bound goes on to a command.
  if (const Json* args = std::get_if<Json>(&request.body); args && json_value_too_deep(*args)) {
    reply.reject(kJsonTooDeepText);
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

  if (parts) {
    const auto plugin = find_plugin(*core, parts->first);
    if (plugin && !parts->second.empty()) {
      call.global_scope = core->context.authority.global_scope(plugin->name());
      if (plugin->handle_command(parts->second, call)) return;
    }
  } else if (core->invoke_handler) {
    if (core->invoke_handler(std::move(call))) return;
  }
  reply.reject(not_found_text(request.command));
}

}  // namespace kestrel
