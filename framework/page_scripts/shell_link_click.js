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
  // An href as the document resolved it begins with its protocol.
  var prefixes = '{{HAND_OUT_PROTOCOLS}}'.split(' ');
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
