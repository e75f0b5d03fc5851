/*
 * Asks for a save path with the native GTK dialog on behalf of a worker thread. The dialog is
 * built and run on the GTK thread through the given hook, while the caller blocks on a future
 * until the answer comes back. The answer is the chosen path, or nullopt when there is none.
 */
#include "files/save_dialog_gtk.h"

#include <gtk/gtk.h>

#include <future>

namespace kavel::host {
namespace {

// The window the teacher is working in, so that the dialog sits on top of it.
GtkWindow* activeWindow() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* w = windows; w; w = w->next) {
    auto* window = GTK_WINDOW(w->data);
    // An active window replaces whatever was found before, while a visible one counts only as long
    // as nothing has been found. With a hidden, a visible and an active window in that order, the
    // active one wins; with no candidate the result is null and the dialog has no parent.
    if (gtk_window_is_active(window) || (!found && gtk_widget_get_visible(GTK_WIDGET(window))))
      found = window;
  }
  // Frees only the list; the windows in it belong to GTK.
  g_list_free(windows);
  return found;
}

class GtkSaveChooser : public SaveLocationChooser {
 public:
  explicit GtkSaveChooser(std::function<void(std::function<void()>)> runOnMainThread)
      : runOnMainThread_(std::move(runOnMainThread)) {}

  std::optional<std::string> choose(const std::string& suggestedName) override {
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    std::future<std::optional<std::string>> chosen = answer->get_future();
    // Captures copies, so the function does not depend on this stack frame.
    runOnMainThread_([suggestedName, answer] {
      GtkFileChooserNative* dialog =
          gtk_file_chooser_native_new("Enregistrer le fichier", activeWindow(),
                                      GTK_FILE_CHOOSER_ACTION_SAVE, "_Enregistrer", "_Annuler");
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      // Null when the desktop defines no download folder; the dialog then picks its own starting
      // folder.
      if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
        gtk_file_chooser_set_current_folder(chooser, downloads);
      gtk_file_chooser_set_current_name(chooser, suggestedName.c_str());
      std::optional<std::string> path;
      // Runs a nested main loop, so the other windows keep being drawn and served while the dialog
      // is open.
      if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // Null when the choice has no local path; the answer is then nullopt, the same as a
        // cancellation.
        if (char* file = gtk_file_chooser_get_filename(chooser)) {
          path = file;
          g_free(file);
        }
      }
      // A native dialog is not a widget, so dropping this reference, not gtk_widget_destroy, is
      // what releases it.
      g_object_unref(dialog);
      answer->set_value(path);
    });
    // Blocks for as long as the dialog is open, so a worker calling this is tied up until the
    // teacher answers.
    return chosen.get();
  }

 private:
  std::function<void(std::function<void()>)> runOnMainThread_;
};

}  // namespace

std::shared_ptr<SaveLocationChooser> makeGtkSaveChooser(
    std::function<void(std::function<void()>)> runOnMainThread) {
  return std::make_shared<GtkSaveChooser>(std::move(runOnMainThread));
}

}  // namespace kavel::host
