(function () {
  'use strict';
  var ipc = window.__KESTREL_IPC__;
  if (!ipc) return;
  // Only the top document of an origin of its own takes link clicks over:
  // its calls are the ones a grant can admit. In a frame, or in a document
  // with an opaque origin, a refused call would leave the link dead, so the
  // click goes on to the view, whose new-window default hands out the same
  // links.
  if (window !== window.top || window.origin === 'null') return;
  var protocols = '{{HAND_OUT_PROTOCOLS}}'.split(' ');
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
