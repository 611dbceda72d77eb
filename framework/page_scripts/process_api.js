(function () {
  'use strict';
  var api = window.__KESTREL__;
  if (!api || api.process) return;
  var invoke = api.core.invoke;
  api.process = Object.freeze({
    exit: function (code) { return invoke('plugin:process|exit', { code: code === undefined ? 0 : code }); },
    relaunch: function () { return invoke('plugin:process|restart', {}); }
  });
})();
