// Events between native code and pages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/core/json.h"

namespace kestrel {

using EventId = uint64_t;

struct Event {
  std::string name;
  EventId id = 0;            // the listener's id
  std::string payload_json;  // JSON text of the payload ("null" when none)
};

using EventHandler = std::function<void(const Event&)>;

// Where an event goes: every listener, or the listeners of one target label.
struct EventTarget {
  enum class Kind { any, app, window, webview } kind = Kind::any;
  std::string label;
};

}  // namespace kestrel
