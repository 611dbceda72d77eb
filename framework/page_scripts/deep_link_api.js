(function () {
  'use strict';
  var api = window.__KESTREL__;
  if (!api || api.deepLink) return;
  api.deepLink = Object.freeze({
    getCurrent: function () { return api.core.invoke('plugin:deep-link|get_current', {}); },
    onOpenUrl: function (handler) {
      return api.event.listen('deep-link://new-url', function (e) { handler(e.payload); });
    }
  });
})();
