/*
 * Describes file and folder dialogs as plain requests, runs them on the current host and reduces
 * the outcome to paths. The Show functions catch every exception, so a caller sees a failure as
 * the same empty result as a cancel. The host is a process-wide pointer, read anew for each
 * dialog.
 */
#include "ui/shell_dialogs.h"

#include <utility>

namespace pdf::ui {

namespace {

FileFilter PdfAndPicturesFilter() {
  return {u"PDF 和图片 (*.pdf;*.jpg;*.jpeg;*.png)", u"*.pdf;*.jpg;*.jpeg;*.png"};
}
FileFilter PdfFilter() { return {u"PDF 文档 (*.pdf)", u"*.pdf"}; }
FileFilter PicturesFilter() { return {u"JPG / PNG 图片", u"*.jpg;*.jpeg;*.png"}; }

// Not owned: an installed host must outlive its use here, or be replaced with null first.
FileDialogHost* installed_host = nullptr;

}  // namespace

FileDialogRequest OpenFilesRequest(bool several, int kind) {
  FileDialogRequest request;
  request.several = several;
  switch (kind) {
    case 1:
      request.title = u"添加 PDF 或图片";
      request.filters = {PdfAndPicturesFilter(), PdfFilter(), PicturesFilter()};
      break;
    case 2:
      request.title = u"添加图片";
      request.filters = {PicturesFilter()};
      break;
    default:
      request.title = several ? u"添加 PDF 文件" : u"选择 PDF 文件";
      request.filters = {PdfFilter()};
      break;
  }
  return request;
}

FileDialogRequest FolderRequest(nxdesk::wstring title) {
  FileDialogRequest request;
  request.pickFolder = true;
  request.title = std::move(title);
  return request;
}

void SetFileDialogHost(FileDialogHost* host) { installed_host = host; }

FileDialogHost& CurrentFileDialogHost() {
  return installed_host != nullptr ? *installed_host : GtkFileDialogs();
}

std::vector<nxdesk::wstring> ShowOpenFilesDialog(DuiLib::HWND owner, bool several, int kind) {
  try {
    std::vector<nxdesk::wstring> paths = CurrentFileDialogHost().Run(owner, OpenFilesRequest(several, kind));
    // Holds the promise of a single path even if the host returns more; the first one is kept.
    if (!several && paths.size() > 1) paths.resize(1);
    return paths;
  } catch (...) {
    return {};
  }
}

std::vector<nxdesk::wstring> ShowOpenImagesDialog(DuiLib::HWND owner) {
  return ShowOpenFilesDialog(owner, true, 2);
}

nxdesk::wstring ShowFolderDialog(DuiLib::HWND owner, const nxdesk::wstring& title) {
  try {
    std::vector<nxdesk::wstring> paths = CurrentFileDialogHost().Run(owner, FolderRequest(title));
    return paths.empty() ? nxdesk::wstring() : std::move(paths.front());
  } catch (...) {
    return {};
  }
}

std::string CaseInsensitiveGlob(std::string_view pattern) {
  std::string glob;
  // A letter grows to four characters, so this is an upper bound: "*.pdf" reserves 20 and uses 14.
  glob.reserve(pattern.size() * 4);
  for (char c : pattern) {
    // Explicit ranges keep the result independent of the locale. Digits, wildcards and the bytes
    // of non-ASCII UTF-8 characters pass through unchanged.
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower >= 'a' && lower <= 'z') {
      glob += '[';
      glob += lower;
      glob += static_cast<char>(lower - 'a' + 'A');
      glob += ']';
    } else {
      glob += c;
    }
  }
  return glob;
}

}  // namespace pdf::ui
