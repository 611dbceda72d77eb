#include "framework/page_scripts/link_click_scripts.h"

namespace kestrel {
namespace {

constexpr std::string_view kShellScript = R"JS((function () {
  'use strict';
  var ipc = window.__KESTREL_IPC__;
  if (!ipc) return;
  var prefixes = ['http://', 'https://', 'mailto:', 'tel:'];
  function attach() {
    if (!document.body) return false;
    document.body.addEventListener('click', function (e) {
      var target = e.target;
      while (target && target !== document.body) {
        if (target.matches && target.matches('a')) break;
        target = target.parentElement;
      }
      if (!target || target === document.body || target.target !== '_blank') return;
      var href = target.href;
      if (typeof href !== 'string') return;
      for (var i = 0; i < prefixes.length; i++) {
        if (href.indexOf(prefixes[i]) === 0) {
          e.preventDefault();
          ipc.invoke('plugin:shell|open', { path: href });
          return;
        }
      }
    });
    return true;
  }
  if (!attach()) document.addEventListener('DOMContentLoaded', attach, { once: true });
})();
)JS";

constexpr std::string_view kOpenerScript = R"JS((function () {
  'use strict';
  var ipc = window.__KESTREL_IPC__;
  if (!ipc) return;
  var protocols = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var path = e.composedPath ? e.composedPath() : [];
    var link = null;
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && node.tagName && node.tagName.toLowerCase() === 'a') { link = node; break; }
    }
    if (!link || !link.href) return;
    if (link.target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
    var url;
    try { url = new URL(link.href); } catch (err) { return; }
    if (protocols.indexOf(url.protocol) < 0) return;
    e.preventDefault();
    ipc.invoke('plugin:opener|open_url', { url: url.href });
  });
})();
)JS";

}  // namespace

std::string_view shell_link_click_script() { return kShellScript; }
std::string_view opener_link_click_script() { return kOpenerScript; }

}  // namespace kestrel
