// The listener registry behind AppHandle's events: native listeners and page
// subscriptions, and which of them an emission reaches.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/events.h"

namespace kestrel {

// Letters, digits, "-", "/", ":" and "_"; at least one character.
bool is_valid_event_name(std::string_view name);
inline constexpr std::string_view kInvalidEventNameText =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// A page callback subscribed to an event from one frame.
struct PageSubscription {
  EventId id = 0;
  std::string event;
  EventTarget filter;  // which targets the page asked for (kind any: all)
  std::string window_label;
  std::string webview_label;
  uint64_t frame_id = 0;
  uint64_t callback_id = 0;
};

// Whether an emission aimed at `target` reaches a page subscription.
bool reaches_page(const EventTarget& target, const PageSubscription& subscription);
// Whether it reaches the application's native listeners.
bool reaches_native(const EventTarget& target);

class EventBus {
 public:
  struct NativeListener {
    EventId id;
    EventHandler handler;
  };
  struct Deliveries {
    std::vector<NativeListener> native;
    std::vector<PageSubscription> pages;
  };

  EventId listen(std::string name, EventHandler handler);
  EventId subscribe(PageSubscription subscription);  // the id is assigned here
  void unlisten(EventId id);
  // Removes a page subscription of `event` with `id`; false when there is none.
  bool unsubscribe(std::string_view event, EventId id);
  void drop_window(std::string_view window_label);
  // Removes the page subscriptions made from frame `frame_id` of a window.
  void drop_frame(std::string_view window_label, uint64_t frame_id);
  void clear();

  // Snapshot of the listeners an emission reaches, in registration order.
  Deliveries collect(const EventTarget& target, std::string_view name) const;

 private:
  struct Native {
    std::string name;
    EventHandler handler;
  };
  mutable std::mutex mutex_;
  std::atomic<EventId> next_id_{1};
  std::map<EventId, Native> native_;
  std::map<EventId, PageSubscription> pages_;
};

}  // namespace kestrel
