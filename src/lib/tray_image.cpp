/*
 * Turns a failed decode of the embedded tray image into a start-up stop that carries the decoder's
 * error text.
 */
#include "src/lib/tray_image.h"

#include <string>

#include "context/start_up_failure.h"

namespace mirel {

kestrel::Image expect_tray_icon(kestrel::Result<kestrel::Image> decoded) {
  if (!decoded.ok()) {
    stop_start_up("failed to decode embedded tray icon: " + decoded.error());
  }
  return std::move(decoded).value();
}

}  // namespace mirel
