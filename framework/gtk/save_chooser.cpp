/*
 * Opens the desktop's save dialog through GtkFileChooserNative, not modal, and turns its response
 * into one SaveAnswer call with a local path or nullopt. ask() builds a NativeSaveDialog that owns
 * the native dialog. Destroying that object disconnects the handler and destroys the dialog. It
 * then hands the last reference to an idle source, so the object is never dropped inside GTK's
 * response emission. The answer is moved out before it runs, so it fires at most once and may
 * destroy its own dialog.
 */
#include "framework/gtk/save_chooser.h"

#include "framework/base/gobject_ptr.h"

namespace kestrel::gtk {
namespace {

// GTK emits the response while it holds the dialog: the last reference is
// dropped from the loop afterwards, never inside the emission.
void release_later(gpointer object) {
  // The idle callback does nothing and returns G_SOURCE_REMOVE; g_object_unref runs as the destroy
  // notify when the source is removed, on a later loop iteration.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE, [](gpointer) { return G_SOURCE_REMOVE; }, object, g_object_unref);
}

class NativeSaveDialog final : public OpenSaveDialog {
 public:
  NativeSaveDialog(const SaveQuestion& question, SaveAnswer answer) : answer_(std::move(answer)) {
    dialog_ = adopt(gtk_file_chooser_native_new("Save File", question.parent,
                                                GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel"));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog_.get());
    g_autoptr(GFile) folder = g_file_new_for_path(question.folder.c_str());
    gtk_file_chooser_set_current_folder(chooser, folder, nullptr);
    gtk_file_chooser_set_current_name(chooser, question.name.c_str());
    // Not modal: the window goes on working while the user decides.
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog_.get()), FALSE);
    g_signal_connect(dialog_.get(), "response", G_CALLBACK(on_response), this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog_.get()));
  }

  ~NativeSaveDialog() override {
    g_signal_handlers_disconnect_by_data(dialog_.get(), this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog_.get()));
    // release() hands the reference to the idle source, so GObjectPtr does not unref it here as
    // well.
    release_later(dialog_.release());
  }

 private:
  static void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
    auto* self = static_cast<NativeSaveDialog*>(data);
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) {
      g_autoptr(GFile) file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
      // An accepted file without a local path yields nullopt, the same answer as a cancel.
      g_autofree char* local = file ? g_file_get_path(file) : nullptr;
      if (local) path = local;
    }
    // The answer is moved out and cleared before it runs, because running it may delete self;
    // nothing of self is touched afterwards.
    SaveAnswer answer = std::move(self->answer_);
    self->answer_ = nullptr;
    // May destroy this dialog.
    if (answer) answer(std::move(path));
  }

  GObjectPtr<GtkFileChooserNative> dialog_;
  SaveAnswer answer_;
};

class NativeSaveChooser final : public SaveChooser {
 public:
  std::unique_ptr<OpenSaveDialog> ask(const SaveQuestion& question, SaveAnswer answer) override {
    return std::make_unique<NativeSaveDialog>(question, std::move(answer));
  }
};

}  // namespace

std::unique_ptr<SaveChooser> make_native_save_chooser() {
  return std::make_unique<NativeSaveChooser>();
}

}  // namespace kestrel::gtk
