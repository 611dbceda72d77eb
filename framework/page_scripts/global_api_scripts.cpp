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

#include "page_scripts_js.h"  // generated from the .js files of this folder

namespace kestrel {
namespace {

// global_api.js defines window.__KESTREL__ with its core (invoke) and event
// (listen, once, emit, emit_to) parts. The object stays extensible so the
// plug-in scripts (*_api.js) can add their members; the property itself
// cannot be replaced.
constexpr std::array<std::string_view, 7> kScripts = {
    generated::kGlobalApiJs, generated::kDeepLinkApiJs, generated::kNotificationApiJs,
    generated::kOpenerApiJs, generated::kProcessApiJs,  generated::kShellApiJs,
    generated::kStoreApiJs,
};

}  // namespace

std::span<const std::string_view> global_api_scripts() { return kScripts; }

}  // namespace kestrel
