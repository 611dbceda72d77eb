(function () {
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
