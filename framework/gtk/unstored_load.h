// Loads a page whose URL carries a secret (a sign-in code) so that nothing
// of it reaches a file. The request says no-store, which keeps its answer
// out of the network cache; the web process extension takes the URL out of
// the Referer of every request the page makes (unstored_documents.h). But
// the cache also records, under the URL of a page's first request, which
// resources the page went on to load, whatever the headers say, and writes
// that record when it sees the next page's request or once the page has
// been quiet for a while, or later still when it has to read an earlier
// record first: no event tells when that write is over. So the network
// cache on disk takes nothing in from the load on: it is emptied and given
// no room (the document viewer cache model) for the rest of the run. Signing
// in is rare; the cache fills again from the next start.
#pragma once

#include <webkit/webkit.h>

#include <memory>
#include <string_view>

namespace kestrel::gtk {

struct UnstoredState;

// Loads for the view its handlers are connected to (by the window, with
// the object as their data) until destroyed; the view must outlive it.
class UnstoredLoad {
 public:
  explicit UnstoredLoad(WebKitWebView* view);
  // Disconnects its handlers; a load still waiting for the cache is dropped.
  ~UnstoredLoad();
  UnstoredLoad(const UnstoredLoad&) = delete;
  UnstoredLoad& operator=(const UnstoredLoad&) = delete;

  void load(std::string_view url);

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);

 private:
  WebKitWebView* view_;
  std::shared_ptr<UnstoredState> state_;
};

}  // namespace kestrel::gtk
