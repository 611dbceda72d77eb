// Ways into the main window from outside the page: the sign-in deep link
// given at launch and the navigate event emitted by page script.
#pragma once

#include <span>
#include <vector>

#include "framework/core/app_handle.h"
#include "framework/core/events.h"
#include "framework/url/url.h"

namespace mirel {

// For each sign-in deep link (scheme "mirel", host "auth", a "code" pair) in
// order: loads the sign-in completion page in the window "main" and shows it.
void handle_deep_link_urls(const kestrel::AppHandle& app, std::span<const kestrel::url::Url> urls);

// The deep-link plug-in's open-URL hook.
void handle_deep_link_event(const kestrel::AppHandle& app, std::vector<kestrel::url::Url> urls);

// The application-level listener of "mirel-desktop-navigate": loads the
// thread page of the payload's "threadId" and shows the window.
void handle_navigate_event(const kestrel::AppHandle& app, const kestrel::Event& event);

}  // namespace mirel
