// The global script API. Every script runs at document start in every frame,
// after the transport object exists (see transport.h), and uses nothing else
// of the native side.
//
// Page commands the plug-in scripts call, with their arguments:
//   deep-link:    get_current {}
//   notification: notify {options: {title, body?, icon?}}, is_permission_granted {},
//                 request_permission {}
//   opener:       open_url {url, with?}, reveal_item_in_dir {paths: [path]}
//   process:      exit {code}, restart {}
//   shell:        open {path, with?}
//   store:        load {path, options?} -> rid, get_store {path} -> rid | null,
//                 get {rid, key} -> [value, exists], set {rid, key, value},
//                 has {rid, key}, delete {rid, key}, clear {rid}, reset {rid},
//                 keys {rid}, values {rid}, entries {rid}, length {rid},
//                 reload {rid}, save {rid}
#include "framework/page_scripts/global_api_scripts.h"

#include <array>

namespace kestrel {
namespace {

// window.__KESTREL__ with its core (invoke) and event (listen, once, emit,
// emit_to) parts. The object stays extensible so the plug-in scripts can add
// their members; the property itself cannot be replaced.
constexpr std::string_view kApiScript = R"JS((function () {
  'use strict';
  var ipc = window.__KESTREL_IPC__;
  if (!ipc || Object.prototype.hasOwnProperty.call(window, '__KESTREL__')) return;

  function invoke(cmd, args) {
    return ipc.invoke(cmd, args === undefined ? {} : args);
  }

  function toTarget(target) {
    if (target === undefined || target === null) return { kind: 'Any' };
    if (typeof target === 'string') return { kind: 'Window', label: target };
    return target;
  }

  function listen(event, handler, options) {
    var target = toTarget(options && options.target);
    var id = ipc.callback(handler, false);
    return invoke('plugin:event|listen', { event: event, target: target, handler: id }).then(
      function (eventId) {
        return function unlisten() {
          ipc.uncallback(id);
          return invoke('plugin:event|unlisten', { event: event, eventId: eventId });
        };
      },
      function (error) {
        ipc.uncallback(id);
        throw error;
      });
  }

  function once(event, handler, options) {
    var stop = null;
    var done = false;
    var pending = listen(event, function (e) {
      if (done) return;
      done = true;
      if (stop) stop();
      handler(e);
    }, options);
    return pending.then(function (unlisten) {
      stop = unlisten;
      if (done) unlisten();
      return unlisten;
    });
  }

  function emit(event, payload) {
    return invoke('plugin:event|emit',
                  { event: event, payload: payload === undefined ? null : payload });
  }

  function emitTo(target, event, payload) {
    return invoke('plugin:event|emit_to', {
      target: toTarget(target), event: event, payload: payload === undefined ? null : payload
    });
  }

  var api = {
    core: Object.freeze({ invoke: invoke }),
    event: Object.freeze({ listen: listen, once: once, emit: emit, emit_to: emitTo, emitTo: emitTo })
  };
  Object.defineProperty(window, '__KESTREL__',
                        { value: api, writable: false, configurable: false, enumerable: false });
})();
)JS";

constexpr std::string_view kDeepLinkScript = R"JS((function () {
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
)JS";

constexpr std::string_view kNotificationScript = R"JS((function () {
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
)JS";

constexpr std::string_view kOpenerScript = R"JS((function () {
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
)JS";

constexpr std::string_view kProcessScript = R"JS((function () {
  'use strict';
  var api = window.__KESTREL__;
  if (!api || api.process) return;
  var invoke = api.core.invoke;
  api.process = Object.freeze({
    exit: function (code) { return invoke('plugin:process|exit', { code: code === undefined ? 0 : code }); },
    relaunch: function () { return invoke('plugin:process|restart', {}); }
  });
})();
)JS";

constexpr std::string_view kShellScript = R"JS((function () {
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
)JS";

constexpr std::string_view kStoreScript = R"JS((function () {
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
)JS";

constexpr std::array<std::string_view, 7> kScripts = {
    kApiScript,     kDeepLinkScript, kNotificationScript, kOpenerScript,
    kProcessScript, kShellScript,    kStoreScript,
};

}  // namespace

std::span<const std::string_view> global_api_scripts() { return kScripts; }

}  // namespace kestrel
