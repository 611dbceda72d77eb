(function (post, postBytes, nextId) {
  'use strict';
  const parse = JSON.parse, stringify = JSON.stringify, Promise_ = Promise;
  const here = location;
  const Uint8Array_ = Uint8Array, ArrayBuffer_ = ArrayBuffer, isView = ArrayBuffer.isView;
  const String_ = String, apply = Reflect.apply, charCodeAt = String.prototype.charCodeAt;
  const callbacks = new Map();
  const decode = (text) => { try { return parse(text); } catch (e) { return text; } };
  const toBytes = (v) => v instanceof ArrayBuffer_ ? new Uint8Array_(v)
      : isView(v) ? new Uint8Array_(v.buffer, v.byteOffset, v.byteLength) : null;
  // The native side reads a name up to its first control character (a C
  // string ends at a NUL, and the calls below are framed by two others), and
  // takes text as UTF-8, which ends where the UTF-16 is not well-formed (a
  // lone surrogate): such a name is refused whole here, never passed on as
  // its prefix, so it cannot cut off the calls batched after it either.
  // Everything else a call carries is JSON text (which escapes control
  // characters and lone surrogates) or a URL (ASCII).
  const plainName = (name) => {
    for (let i = 0; i < name.length; i++) {
      const c = apply(charCodeAt, name, [i]);
      if (c < 0x20 || c >= 0xdc00 && c <= 0xdfff) return false;
      if (c >= 0xd800 && c <= 0xdbff) {
        const next = ++i < name.length ? apply(charCodeAt, name, [i]) : 0;
        if (next < 0xdc00 || next > 0xdfff) return false;
      }
    }
    return true;
  };

  // Calls waiting for their answer, by call id; no prototype, so nothing the
  // page does to Object.prototype reaches them.
  const waiting = Object.create(null);
  let lastId = 0;
  const settleOne = (id, ok, text) => {
    const settle = waiting[id];
    if (settle === undefined) return;
    delete waiting[id];
    settle(ok, text);
  };
  // Once the document left its frame, or the frame went, no answer reaches
  // the calls still waiting: they fail with `text` (a JSON text).
  const failAll = (text) => {
    for (const id in waiting) settleOne(id, false, text);
  };
  // [id, ok ("1" or "0"), JSON text, ...]
  const settleAll = (answers) => {
    for (let i = 0; i + 2 < answers.length; i += 3) {
      settleOne(answers[i], answers[i + 1] === '1', answers[i + 2]);
    }
  };

  // Calls not posted yet: one record per call,
  //   id US name US document URL US JSON text RS
  // where JSON text and URLs never hold a raw control character. The first
  // call of a script's turn leaves at once; the ones it makes after it leave
  // together, once the script is done or every kBatch calls (so that the
  // native side works while a long burst is still being made).
  const kBatch = 256;
  let queued = '', count = 0, inTurn = false;
  const flush = () => {
    if (count === 0) return;
    const text = queued;
    queued = '';
    count = 0;
    const refused = post(text);
    if (refused) settleAll(parse(refused));
  };
  // Ends the turn as a promise job: with the page's own promise reactions,
  // and without a lookup the page could change (as then() would make).
  const endTurn = async () => { await null; inTurn = false; flush(); };
  const send = (record) => {
    queued += record;
    ++count;
    if (!inTurn) {
      inTurn = true;
      endTurn();
      flush();
    } else if (count >= kBatch) {
      flush();
    }
  };

  const ipc = {
    invoke(command, args) {
      return new Promise_((resolve, reject) => {
        const name = String_(command);
        if (!plainName(name)) {
          reject('Command ' + name + ' not allowed by ACL');
          return;
        }
        const id = ++lastId;
        waiting[id] = (ok, text) => (ok ? resolve : reject)(decode(text));
        const bytes = toBytes(args);
        if (bytes !== null) {
          flush();  // calls keep their order
          const refused = postBytes(id, name, bytes, here.href);
          if (refused) settleAll(parse(refused));
          return;
        }
        let json = 'null';
        if (args !== undefined) {
          const text = stringify(args);
          if (text !== undefined) json = text;
        }
        send(id + '\x1f' + name + '\x1f' + here.href + '\x1f' + json + '\x1e');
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
  return [Object.freeze(ipc), deliver, settleOne, flush, failAll];
})
