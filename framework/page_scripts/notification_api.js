(function () {
  'use strict';
  var api = window.__KESTREL__;
  if (!api || api.notification) return;
  var invoke = api.core.invoke;
  api.notification = Object.freeze({
    sendNotification: function (options) {
      if (typeof options === 'string') options = { title: options };
      return invoke('plugin:notification|notify', { options: options });
    },
    isPermissionGranted: function () {
      return invoke('plugin:notification|is_permission_granted', {});
    },
    requestPermission: function () {
      return invoke('plugin:notification|request_permission', {});
    }
  });
})();
