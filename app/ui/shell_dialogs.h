#pragma once

// The shell services the application's pages share: the file-open dialog
// for PDFs and pictures, the folder dialog, and opening a file or folder
// with its default application. All of them run on the UI thread and never
// throw: a cancel or any failure is an empty result or false, and the
// calling window decides what to tell the user.

#include <chrono>
#include <string>
#include <vector>

#include "duilib/defs.h"
#include "platform/wide_string.h"

namespace pdf::ui {

// One entry of a dialog's file-type list: its display name and its
// patterns, separated by ';' ("*.pdf;*.png").
struct FileFilter {
  nxdesk::wstring name;
  nxdesk::wstring patterns;
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

// What a dialog is asked to show. Every dialog lets the user pick only
// existing, local files or folders.
struct FileDialogRequest {
  bool pickFolder = false;
  bool several = false;
  nxdesk::wstring title;
  std::vector<FileFilter> filters;
};

// Shows one dialog modally on its owner. Returns the chosen paths in the
// dialog's order; empty when the user cancelled or anything failed.
class FileDialogHost {
 public:
  virtual ~FileDialogHost() = default;
  virtual std::vector<nxdesk::wstring> Run(DuiLib::HWND owner, const FileDialogRequest& request) = 0;
};

// Kind 0 = PDF files, 1 = PDF files and pictures, 2 = pictures; any other
// kind is taken as 0.
FileDialogRequest OpenFilesRequest(bool several, int kind);
FileDialogRequest FolderRequest(nxdesk::wstring title);

// The GTK file chooser.
FileDialogHost& GtkFileDialogs();

// The host that the Show functions below use; null restores the GTK one.
// Tests put a fake here.
void SetFileDialogHost(FileDialogHost* host);
FileDialogHost& CurrentFileDialogHost();

std::vector<nxdesk::wstring> ShowOpenFilesDialog(DuiLib::HWND owner, bool several, int kind);
std::vector<nxdesk::wstring> ShowOpenImagesDialog(DuiLib::HWND owner);
nxdesk::wstring ShowFolderDialog(DuiLib::HWND owner, const nxdesk::wstring& title);

// Hands the path to the desktop's default application through xdg-open,
// started with an argument vector (no shell sees the path). True when
// xdg-open accepted it: it ended with status 0, or it was still running
// the application after a short wait.
bool OpenWithShell(DuiLib::HWND owner, const nxdesk::wstring& path);

// OpenWithShell's work with the launcher program and the wait named:
// the program is looked up in PATH.
bool OpenWithProgram(const std::string& program, const nxdesk::wstring& path,
                     std::chrono::milliseconds wait);

// A glob that matches the pattern without regard to ASCII case
// ("*.pdf" becomes "*.[pP][dD][fF]"), as file types are matched on the
// system the dialogs were designed for.
std::string CaseInsensitiveGlob(std::string_view pattern);

}  // namespace pdf::ui
