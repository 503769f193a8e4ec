#pragma once

// The modal question for the password of an encrypted PDF.

#include <string>

#include "duilib/defs.h"
#include "platform/wide_string.h"

namespace pdf::tools_ui {

// The password (UTF-8) and whether the user confirmed a non-empty one. The
// password's bytes are overwritten when the result goes, so a caller that
// keeps it must copy it.
struct PasswordDialogResult {
  std::string password;
  bool confirmed = false;

  PasswordDialogResult() = default;
  PasswordDialogResult(PasswordDialogResult&& other) noexcept;
  PasswordDialogResult& operator=(PasswordDialogResult&&) = delete;
  ~PasswordDialogResult();
};

// Opens the dialog for path (only its file name shows) over owner and runs
// it modally; retry says the previous password for the file was wrong.
PasswordDialogResult ShowPasswordDialog(DuiLib::HWND owner, const nxdesk::wstring& path, bool retry);

}  // namespace pdf::tools_ui
