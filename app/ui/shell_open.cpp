// Opening a file or folder with the desktop's default application. The path
// goes to xdg-open as one argument of an argument vector: no shell ever
// reads it, so quotes, spaces, ';' or '$(...)' in a name stay part of the
// name.

#include <string>
#include <vector>

#include "platform/process.h"
#include "ui/shell_dialogs.h"

namespace pdf::ui {

bool OpenWithProgram(const std::string& program, const nxdesk::wstring& path,
                     std::chrono::milliseconds wait) {
  if (path.empty()) return false;
  std::string argument;
  try {
    argument = nxdesk::WideToUtf8(path);
  } catch (...) {
    return false;
  }
  if (argument.find('\0') != std::string::npos) return false;
  // A name that starts with '-' would be read as an option.
  if (argument.front() == '-') argument.insert(0, "./");
  nxdesk::sys::SpawnOptions options;
  options.search_path = true;
  auto child = nxdesk::sys::Spawn({program, argument}, options);
  if (!child) return false;
  auto status = child->Wait(wait);
  if (!status) return false;
  // Still running: it started the application in the foreground, which
  // means it took the path; the child is reaped when it ends.
  if (!status->has_value()) return true;
  return **status == 0;
}

bool OpenWithShell(DuiLib::HWND, const nxdesk::wstring& path) {
  return OpenWithProgram("xdg-open", path, std::chrono::milliseconds(3000));
}

}  // namespace pdf::ui
