// What made a main-frame load fail, in the words a user needs: which
// failures get the window's own error page, and which are no failure to
// speak of (a stopped or cancelled load, a refused navigation).
#pragma once

#include <glib.h>

#include <optional>
#include <string_view>

namespace kestrel::gtk {

enum class LoadFailure {
  offline,             // the machine has no network
  name_not_found,      // the host name does not resolve
  connection_refused,  // nothing answers at the address
  certificate,         // the site's certificate cannot be trusted
  unreachable,         // any other network failure
  refused,             // the page sent the window where it does not go (never classified here)
};

// The failure of `failing_uri` with `error`, or nullopt when the window
// keeps what it shows. `network_available` is the system's view at the time.
std::optional<LoadFailure> classify_load_failure(std::string_view failing_uri, const GError* error,
                                                 bool network_available);

}  // namespace kestrel::gtk
