#include "framework/gtk/download_prompt.h"

#include "framework/base/gobject_ptr.h"
#include "framework/gtk/download_name.h"

namespace kestrel::gtk {
namespace {

// WebKit emits a download's signals while it holds the download: our
// reference is dropped from the loop afterwards, never inside an emission.
void release_later(gpointer object) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE, [](gpointer) { return G_SOURCE_REMOVE; }, object, g_object_unref);
}

// The name a download goes by before the server suggested one: the last
// segment of its URL's path.
std::string name_from_request(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  g_autoptr(GUri) parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
  if (!parsed) return std::string(kUnnamedDownload);
  g_autofree char* path = g_uri_unescape_string(g_uri_get_path(parsed), nullptr);
  if (!path) return std::string(kUnnamedDownload);
  std::string_view text(path);
  return download_file_name(text.substr(text.find_last_of('/') + 1));
}

GtkWindow* window_of(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkRoot* root = view ? gtk_widget_get_root(GTK_WIDGET(view)) : nullptr;
  return GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

}  // namespace

struct DownloadPrompt::Download {
  Download(DownloadPrompt* prompt, WebKitDownload* download)
      : prompt(prompt), download(retain(download)), name(name_from_request(download)) {}
  ~Download() {
    g_signal_handlers_disconnect_by_data(download.get(), this);
    release_later(download.release());
  }

  static gboolean on_decide(WebKitDownload*, char* suggested, gpointer data);
  static void on_failed(WebKitDownload*, GError* error, gpointer data);
  static void on_finished(WebKitDownload*, gpointer data);

  DownloadPrompt* prompt;
  GObjectPtr<WebKitDownload> download;
  std::string name;    // as shown to the user
  std::string folder;  // where it was saved
  std::unique_ptr<OpenSaveDialog> dialog;
  bool cancelled = false;  // by the user, in the dialog
  bool failed = false;
};

DownloadPrompt::DownloadPrompt(WebKitNetworkSession* session, std::unique_ptr<SaveChooser> chooser,
                               TellUser tell)
    : session_(session), chooser_(std::move(chooser)), tell_(std::move(tell)) {
  g_signal_connect(session_, "download-started", G_CALLBACK(on_started), this);
}

DownloadPrompt::~DownloadPrompt() {
  g_signal_handlers_disconnect_by_data(session_, this);
  auto downloads = std::move(downloads_);
  for (auto& [download, entry] : downloads) {
    g_signal_handlers_disconnect_by_data(download, entry.get());
    // A download still waiting for its destination would wait for ever.
    if (entry->dialog) webkit_download_cancel(download);
  }
}

void DownloadPrompt::on_started(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  auto* self = static_cast<DownloadPrompt*>(data);
  auto entry = std::make_unique<Download>(self, download);
  Download* raw = entry.get();
  self->downloads_[download] = std::move(entry);
  g_signal_connect(download, "decide-destination", G_CALLBACK(Download::on_decide), raw);
  g_signal_connect(download, "failed", G_CALLBACK(Download::on_failed), raw);
  g_signal_connect(download, "finished", G_CALLBACK(Download::on_finished), raw);
}

// Answered later, from the dialog: the transfer waits until a destination is
// set or the download is cancelled.
gboolean DownloadPrompt::Download::on_decide(WebKitDownload* download, char* suggested,
                                             gpointer data) {
  auto* self = static_cast<Download*>(data);
  if (suggested && *suggested) self->name = download_file_name(suggested);
  SaveQuestion question{window_of(download), download_start_folder(), self->name};
  self->dialog = self->prompt->chooser_->ask(
      question, [self](std::optional<std::string> path) { self->prompt->answered(*self, path); });
  return TRUE;
}

void DownloadPrompt::Download::on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* self = static_cast<Download*>(data);
  // WebKit has removed what it wrote of the file (the file and its
  // ".wkdownload" part).
  self->failed = true;
  if (self->cancelled) return;
  std::string reason = error->message;
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  self->prompt->tell_({"Download failed", self->name + " could not be saved: " + reason + "."});
}

void DownloadPrompt::Download::on_finished(WebKitDownload*, gpointer data) {
  auto* self = static_cast<Download*>(data);
  if (!self->failed) {
    self->prompt->tell_({"Download finished", self->name + " was saved in " + self->folder + "."});
  }
  self->prompt->ended(*self);
}

void DownloadPrompt::answered(Download& entry, std::optional<std::string> path) {
  WebKitDownload* download = entry.download.get();
  entry.dialog.reset();
  if (!path) {
    entry.cancelled = true;
    webkit_download_cancel(download);  // may end the entry
    return;
  }
  g_autofree char* name = g_path_get_basename(path->c_str());
  g_autofree char* folder = g_path_get_dirname(path->c_str());
  g_autofree char* shown_name = g_filename_display_name(name);
  g_autofree char* shown_folder = g_filename_display_name(folder);
  entry.name = shown_name;
  entry.folder = shown_folder;
  // The dialog asked before replacing an existing file.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, path->c_str());
}

void DownloadPrompt::ended(Download& entry) {
  WebKitDownload* key = entry.download.get();
  downloads_.erase(key);
}

}  // namespace kestrel::gtk
