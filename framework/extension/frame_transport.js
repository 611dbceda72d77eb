(function (post, postBytes, nextId) {
  'use strict';
  const parse = JSON.parse, stringify = JSON.stringify, Promise_ = Promise;
  const here = location;
  const Uint8Array_ = Uint8Array, ArrayBuffer_ = ArrayBuffer, isView = ArrayBuffer.isView;
  const String_ = String, apply = Reflect.apply, indexOf = String.prototype.indexOf;
  const nul = Object.freeze(['\0']);
  const callbacks = new Map();
  const decode = (text) => { try { return parse(text); } catch (e) { return text; } };
  const toBytes = (v) => v instanceof ArrayBuffer_ ? new Uint8Array_(v)
      : isView(v) ? new Uint8Array_(v.buffer, v.byteOffset, v.byteLength) : null;
  const ipc = {
    invoke(command, args) {
      return new Promise_((resolve, reject) => {
        const settle = (ok, text) => (ok ? resolve : reject)(decode(text));
        const name = String_(command);
        // The native side takes the name as a C string, which ends at a NUL:
        // such a name is refused whole here, never passed on as its prefix.
        if (apply(indexOf, name, nul) !== -1) {
          reject('Command ' + name + ' not allowed by ACL');
          return;
        }
        const bytes = toBytes(args);
        if (bytes !== null) {
          postBytes(name, bytes, settle, here.href);
          return;
        }
        let json = 'null';
        if (args !== undefined) {
          const text = stringify(args);
          if (text !== undefined) json = text;
        }
        post(name, json, settle, here.href);
      });
    },
    callback(fn, once) {
      if (typeof fn !== 'function') throw new TypeError('callback must be a function');
      const id = nextId();
      callbacks.set(id, { fn, once: !!once });
      return id;
    },
    uncallback(id) { callbacks.delete(id); },
  };
  const deliver = (id, text) => {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.fn(decode(text));
  };
  return [Object.freeze(ipc), deliver];
})