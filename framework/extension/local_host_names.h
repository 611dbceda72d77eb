// The host names the framework keeps for its local content. Calls from a page
// at http(s)://<name>/ count as local content, so no page may ever be loaded
// from such a URL: whatever listens on the loopback would get the local
// content's rights. The web process refuses every request to them.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kestrel::extension {

// Whether `uri` is an http or https URL (any port) whose host is one of
// `names`.
bool targets_local_host_name(std::string_view uri, std::span<const std::string> names);

}  // namespace kestrel::extension
