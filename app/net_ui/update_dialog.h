#pragma once

// The modal dialogs of the update flow and of the about box, and the key
// rule they share.

#include "duilib/duilib.h"
#include "platform/wide_string.h"

namespace pdf::ui {

// Esc closes with 2; Enter activates the focused control when it is
// enabled. Both count as handled (1), every other key is left (0).
DuiLib::LRESULT RespondDialogKey(DuiLib::CWindowWnd& window, DuiLib::CPaintManagerUI& manager,
                                 DuiLib::WPARAM key);

struct UpdateDialogContent {
  nxdesk::wstring title;
  nxdesk::wstring message;  // "\n" breaks the line; the label also wraps at words
  nxdesk::wstring primary;
  bool showLater = false;
};

class UpdateDialog : public DuiLib::WindowImplBase {
 public:
  explicit UpdateDialog(UpdateDialogContent content) : content_(std::move(content)) {}
  DuiLib::LPCTSTR GetWindowClassName() const override;
  ~UpdateDialog() override;
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 protected:
  DuiLib::CDuiString GetSkinFolder() override;
  DuiLib::CDuiString GetSkinFile() override;
  DuiLib::LRESULT ResponseDefaultKeyEvent(DuiLib::WPARAM wParam) override;

 private:
  UpdateDialogContent content_;
};

// Runs the dialog modally over owner: 1 when the primary button closed it,
// 2 for "稍后", the close box, Esc, or a dialog that could not be made.
int ShowUpdateDialog(DuiLib::HWND owner, const UpdateDialogContent& content);

}  // namespace pdf::ui
