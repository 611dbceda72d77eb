#include "framework/gtk/load_failure.h"

#include <gio/gio.h>
#include <webkit/webkit.h>

#include "framework/core/ipc_messages.h"

namespace kestrel::gtk {

std::optional<LoadFailure> classify_load_failure(std::string_view failing_uri, const GError* error,
                                                 bool network_available) {
  // A navigation the policy refused is reported to the window elsewhere.
  if (!error || failing_uri.starts_with(ipc::kRefusalPrefix)) return std::nullopt;
  if (error->domain == G_TLS_ERROR) return LoadFailure::certificate;
  if (error->domain == G_IO_ERROR) {
    if (error->code == G_IO_ERROR_CANCELLED) return std::nullopt;
    if (!network_available || error->code == G_IO_ERROR_NETWORK_UNREACHABLE) {
      return LoadFailure::offline;
    }
    if (error->code == G_IO_ERROR_CONNECTION_REFUSED) return LoadFailure::connection_refused;
    return LoadFailure::unreachable;
  }
  if (error->domain == G_RESOLVER_ERROR) {
    return network_available ? LoadFailure::name_not_found : LoadFailure::offline;
  }
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_FAILED:
      case WEBKIT_NETWORK_ERROR_TRANSPORT:
        return network_available ? LoadFailure::unreachable : LoadFailure::offline;
      default:  // cancelled (a stopped load) or a scheme nobody serves
        return std::nullopt;
    }
  }
  // Policy decisions, downloads, media the view does not show: not a
  // failure of the network.
  return std::nullopt;
}

}  // namespace kestrel::gtk
