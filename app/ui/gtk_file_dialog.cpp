// The file dialogs on the GTK file chooser. The dialog runs its own modal
// loop, so the toolkit's window underneath stays painted but takes no input
// until it closes.

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "duilib/gtk_backend.h"
#include "ui/shell_dialogs.h"

namespace pdf::ui {

namespace {

void AddFilter(GtkFileChooser* chooser, const FileFilter& filter) {
  GtkFileFilter* gtkFilter = gtk_file_filter_new();
  gtk_file_filter_set_name(gtkFilter, nxdesk::WideToUtf8(filter.name).c_str());
  const std::string patterns = nxdesk::WideToUtf8(filter.patterns);
  std::size_t start = 0;
  while (start <= patterns.size()) {
    std::size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    if (end > start) {
      gtk_file_filter_add_pattern(gtkFilter, CaseInsensitiveGlob(std::string_view(patterns).substr(start, end - start)).c_str());
    }
    start = end + 1;
  }
  // The chooser takes the floating reference.
  gtk_file_chooser_add_filter(chooser, gtkFilter);
}

// The owner takes no input while the dialog shows, as with any modal
// window of the toolkit; it gets back the state it had.
class OwnerDisabled {
 public:
  explicit OwnerDisabled(DuiLib::HWND owner)
      : owner_(owner != nullptr && DuiLib::IsWindow(owner) && DuiLib::IsWindowEnabled(owner) ? owner : nullptr) {
    if (owner_ != nullptr) DuiLib::EnableWindow(owner_, false);
  }
  OwnerDisabled(const OwnerDisabled&) = delete;
  OwnerDisabled& operator=(const OwnerDisabled&) = delete;
  ~OwnerDisabled() {
    if (owner_ != nullptr && DuiLib::IsWindow(owner_)) DuiLib::EnableWindow(owner_, true);
  }

 private:
  DuiLib::HWND owner_;
};

class GtkFileDialogHost final : public FileDialogHost {
 public:
  std::vector<nxdesk::wstring> Run(DuiLib::HWND owner, const FileDialogRequest& request) override {
    if (!gtk_init_check(nullptr, nullptr)) return {};
    // Both conversions may throw before anything is shown.
    const std::string title = nxdesk::WideToUtf8(request.title);
    const GtkFileChooserAction action =
        request.pickFolder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), DuiLib::GtkWindowOf(owner), action, "取消(_C)",
                                                    GTK_RESPONSE_CANCEL,
                                                    request.pickFolder ? "选择(_S)" : "打开(_O)",
                                                    GTK_RESPONSE_ACCEPT, nullptr);
    if (dialog == nullptr) return {};
    // Held until the end, so an exception on the way still destroys it.
    g_object_ref_sink(dialog);
    std::unique_ptr<GtkWidget, void (*)(GtkWidget*)> guard(dialog, [](GtkWidget* widget) {
      gtk_widget_destroy(widget);
      g_object_unref(widget);
    });
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, request.several && !request.pickFolder);
    for (const FileFilter& filter : request.filters) AddFilter(chooser, filter);

    std::vector<nxdesk::wstring> paths;
    int response;
    {
      OwnerDisabled disabled(owner);
      response = gtk_dialog_run(GTK_DIALOG(dialog));
    }
    if (response != GTK_RESPONSE_ACCEPT) return paths;
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = names; item != nullptr; item = item->next) {
      const char* name = static_cast<const char*>(item->data);
      // A name that is not UTF-8 cannot be written back as the same path,
      // so it counts as a path that cannot be read.
      if (name != nullptr && g_utf8_validate(name, -1, nullptr)) paths.push_back(nxdesk::Utf8ToWide(name));
    }
    g_slist_free_full(names, g_free);
    return paths;
  }
};

}  // namespace

FileDialogHost& GtkFileDialogs() {
  static GtkFileDialogHost host;
  return host;
}

}  // namespace pdf::ui
