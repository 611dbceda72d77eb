// The page-side transport that the web process extension defines in every
// frame before any other script runs, and that the global API scripts use:
//
//   window.__KESTREL_IPC__  (non-writable, non-configurable, bound to its frame)
//     .invoke(command, args) -> Promise
//         args: a JSON-serialisable value (undefined sends null), or an
//         ArrayBuffer / typed array for a raw-bytes payload. Resolves with the
//         reply's value, rejects with the reply's error value.
//     .callback(fn, once) -> number
//         Registers fn in this frame; native code calls it by id with one
//         argument, the parsed JSON payload (event delivery).
//     .uncallback(id) -> undefined
//
// The calling document's URL is never a value page script gives: the
// transport, defined by the extension before any page script runs, reads it
// from the frame's own location object (whose href the page cannot
// redefine) for every call; the extension adds whether the document's own
// origin is that URL's.
#pragma once

#include <string_view>

namespace kestrel {

inline constexpr std::string_view kTransportObject = "__KESTREL_IPC__";

}  // namespace kestrel
