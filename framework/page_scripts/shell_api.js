(function () {
  'use strict';
  var api = window.__KESTREL__;
  if (!api || api.shell) return;
  api.shell = Object.freeze({
    open: function (path, openWith) {
      var args = { path: String(path) };
      if (openWith !== undefined) args['with'] = openWith;
      return api.core.invoke('plugin:shell|open', args);
    }
  });
})();
