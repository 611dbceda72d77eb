(function () {
  'use strict';
  var api = window.__KESTREL__;
  if (!api || api.store) return;
  var invoke = api.core.invoke;
  function call(cmd, args) { return invoke('plugin:store|' + cmd, args); }

  function Store(rid) { this.rid = rid; }
  Store.prototype.get = function (key) {
    return call('get', { rid: this.rid, key: key }).then(function (r) {
      return r[1] ? r[0] : undefined;
    });
  };
  Store.prototype.set = function (key, value) {
    return call('set', { rid: this.rid, key: key, value: value === undefined ? null : value });
  };
  ['has', 'delete'].forEach(function (name) {
    Store.prototype[name] = function (key) { return call(name, { rid: this.rid, key: key }); };
  });
  ['clear', 'reset', 'keys', 'values', 'entries', 'length', 'reload', 'save'].forEach(
    function (name) {
      Store.prototype[name] = function () { return call(name, { rid: this.rid }); };
    });

  api.store = Object.freeze({
    Store: Store,
    load: function (path, options) {
      var args = { path: path };
      if (options !== undefined) args.options = options;
      return call('load', args).then(function (rid) { return new Store(rid); });
    },
    getStore: function (path) {
      return call('get_store', { path: path }).then(function (rid) {
        return rid === null || rid === undefined ? null : new Store(rid);
      });
    }
  });
})();
