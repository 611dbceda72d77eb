(function () {
  'use strict';
  var api = window.__KESTREL__;
  if (!api || api.opener) return;
  var invoke = api.core.invoke;
  api.opener = Object.freeze({
    openUrl: function (url, openWith) {
      var args = { url: String(url) };
      if (openWith !== undefined) args['with'] = openWith;
      return invoke('plugin:opener|open_url', args);
    },
    revealItemInDir: function (path) {
      return invoke('plugin:opener|reveal_item_in_dir',
                    { paths: Array.isArray(path) ? path : [path] });
    }
  });
})();
