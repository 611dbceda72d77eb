// Where a download goes: the desktop's save dialog, behind a small seam.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kestrel::gtk {

struct SaveQuestion {
  GtkWindow* parent = nullptr;  // the window the download came from, if any
  std::string folder;           // where the dialog opens
  std::string name;             // the name it offers
};

// The local path the user chose, or nullopt when the user cancelled.
using SaveAnswer = std::function<void(std::optional<std::string> path)>;

// One open dialog. Closing it (destroying this) before it answered closes
// the dialog; the answer then never comes.
class OpenSaveDialog {
 public:
  virtual ~OpenSaveDialog() = default;
};

class SaveChooser {
 public:
  virtual ~SaveChooser() = default;
  // Opens a dialog and returns at once; `answer` runs once on the loop
  // thread, at most.
  virtual std::unique_ptr<OpenSaveDialog> ask(const SaveQuestion& question, SaveAnswer answer) = 0;
};

// GtkFileChooserNative: the file-chooser portal where one runs, else GTK's
// own dialog. Either asks before an existing file is replaced; neither
// stops the window it belongs to from working while it is open.
std::unique_ptr<SaveChooser> make_native_save_chooser();

}  // namespace kestrel::gtk
