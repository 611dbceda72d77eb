// Every download of a network session asks where to save it, and its end is
// told to the user: a finished or failed download with a desktop
// notification, a cancelled one not at all.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "framework/gtk/save_chooser.h"

namespace kestrel::gtk {

// What the user is told of a download that ended.
struct DownloadNotice {
  std::string title;
  std::string body;
};
using TellUser = std::function<void(DownloadNotice)>;

class DownloadPrompt {
 public:
  // Follows the downloads of `session` until destroyed; `session` outlives
  // this.
  DownloadPrompt(WebKitNetworkSession* session, std::unique_ptr<SaveChooser> chooser,
                 TellUser tell);
  // Closes the dialogs still open and cancels their downloads.
  ~DownloadPrompt();
  DownloadPrompt(const DownloadPrompt&) = delete;
  DownloadPrompt& operator=(const DownloadPrompt&) = delete;

 private:
  struct Download;
  static void on_started(WebKitNetworkSession* session, WebKitDownload* download, gpointer self);
  void answered(Download& entry, std::optional<std::string> path);
  void ended(Download& entry);

  WebKitNetworkSession* session_;
  std::unique_ptr<SaveChooser> chooser_;
  TellUser tell_;
  std::map<WebKitDownload*, std::unique_ptr<Download>> downloads_;
};

}  // namespace kestrel::gtk
