/*
 * Keeps native listeners and page subscriptions in two maps under one mutex. Both take their ids
 * from a single atomic counter, so an id names at most one entry, and map order is registration
 * order. Emitters call collect to copy out what a target and name reach, then deliver without
 * holding the lock. Native listeners hear only emissions aimed at any or the app; a page hears by
 * its own filter or by its window and webview labels.
 */
#include "framework/core/event_bus.h"

#include <algorithm>

namespace kestrel {

bool is_valid_event_name(std::string_view name) {
  // Only ASCII letters, digits and "-/:_" count, so "a:b/c-1_x" passes while "a.b" and "" fail.
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

namespace {

bool aimed_at(const EventTarget& target, const PageSubscription& s) {
  switch (target.kind) {
    case EventTarget::Kind::any:
      return true;
    case EventTarget::Kind::app:
      // An emission to the app reaches native listeners only, never pages.
      return false;
    case EventTarget::Kind::window:
      return s.window_label == target.label;
    case EventTarget::Kind::webview:
      return s.webview_label == target.label;
  }
  return false;
}

}  // namespace

bool reaches_page(const EventTarget& target, const PageSubscription& s) {
  using Kind = EventTarget::Kind;
  // A page that listens for one target hears emissions to everyone and to
  // exactly that target.
  if (s.filter.kind != Kind::any) {
    if (target.kind == Kind::any) return true;
    // A page filtered to window "main" hears window "main" and any, but not webview "main": the
    // kinds differ.
    return target.kind == s.filter.kind && target.label == s.filter.label;
  }
  // A page with no filter hears any, and window or webview emissions that match its own labels.
  return aimed_at(target, s);
}

bool reaches_native(const EventTarget& target) {
  return target.kind == EventTarget::Kind::any || target.kind == EventTarget::Kind::app;
}

EventId EventBus::listen(std::string name, EventHandler handler) {
  // The id is taken from the atomic counter before the lock, so ids stay unique without it.
  const EventId id = next_id_++;
  std::lock_guard lock(mutex_);
  native_.emplace(id, Native{std::move(name), std::move(handler)});
  return id;
}

EventId EventBus::subscribe(PageSubscription subscription) {
  subscription.id = next_id_++;
  const EventId id = subscription.id;
  std::lock_guard lock(mutex_);
  pages_.emplace(id, std::move(subscription));
  return id;
}

void EventBus::unlisten(EventId id) {
  decltype(native_)::node_type released;  // dropped after the lock is let go
  std::lock_guard lock(mutex_);
  released = native_.extract(id);
  // One id is erased from both maps, so this removes either a native listener or a page
  // subscription.
  pages_.erase(id);
}

bool EventBus::unsubscribe(std::string_view event, EventId id) {
  std::lock_guard lock(mutex_);
  const auto it = pages_.find(id);
  // The event name must match too, so a right id given with the wrong event removes nothing.
  if (it == pages_.end() || it->second.event != event) return false;
  pages_.erase(it);
  return true;
}

void EventBus::drop_window(std::string_view window_label) {
  std::lock_guard lock(mutex_);
  std::erase_if(pages_,
                [&](const auto& entry) { return entry.second.window_label == window_label; });
}

void EventBus::drop_frame(std::string_view window_label, uint64_t frame_id) {
  std::lock_guard lock(mutex_);
  std::erase_if(pages_, [&](const auto& entry) {
    return entry.second.frame_id == frame_id && entry.second.window_label == window_label;
  });
}

void EventBus::clear() {
  std::map<EventId, Native> native;
  {
    std::lock_guard lock(mutex_);
    native.swap(native_);
    // next_id_ is not reset, so ids issued after clear never repeat earlier ones.
    pages_.clear();
  }
  // Handlers are released outside the lock: they may hold anything.
}

EventBus::Deliveries EventBus::collect(const EventTarget& target, std::string_view name) const {
  Deliveries out;
  std::lock_guard lock(mutex_);
  if (reaches_native(target)) {
    for (const auto& [id, listener] : native_) {
      // Handlers are copied out, so callers run them after the lock is released.
      if (listener.name == name) out.native.push_back({id, listener.handler});
    }
  }
  for (const auto& [id, subscription] : pages_) {
    if (subscription.event == name && reaches_page(target, subscription)) {
      out.pages.push_back(subscription);
    }
  }
  return out;
}

}  // namespace kestrel
