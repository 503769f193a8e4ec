#include "tools_ui/password_dialog.h"

#include <stdexcept>

#include "duilib/duilib.h"
#include "tools_ui/tools_paths.h"
#include "tools_ui/tools_service.h"

namespace pdf::tools_ui {

PasswordDialogResult::PasswordDialogResult(PasswordDialogResult&& other) noexcept
    : password(other.password), confirmed(other.confirmed) {
  WipeSecret(other.password);
  other.confirmed = false;
}

PasswordDialogResult::~PasswordDialogResult() { WipeSecret(password); }

namespace {

using namespace DuiLib;

class PasswordDialog final : public WindowImplBase {
 public:
  PasswordDialog(nxdesk::wstring path, bool retry) : path_(std::move(path)), retry_(retry) {}
  ~PasswordDialog() override { WipeSecret(password_); }

  LPCTSTR GetWindowClassName() const override { return u"PdfToolsPasswordDialog"; }

  void InitWindow() override {
    if (CControlUI* file = m_pm.FindControl(u"password_file")) file->SetText(FileNameOf(path_));
    if (retry_) {
      if (CControlUI* hint = m_pm.FindControl(u"password_hint")) hint->SetText(u"密码不正确，请重试");
    }
    if (CControlUI* edit = m_pm.FindControl(u"file_password")) edit->SetFocus();
  }

  void Notify(TNotifyUI& msg) override {
    const nxdesk::wstring name = msg.pSender != nullptr ? msg.pSender->GetName() : nxdesk::wstring();
    if ((msg.sType == u"click" && name == u"password_ok") || (msg.sType == u"return" && name == u"file_password")) {
      Accept();
    } else if (msg.sType == u"click" && name == u"password_cancel") {
      Close(IDCANCEL);
    } else {
      WindowImplBase::Notify(msg);
    }
  }

  // Only the accepted password leaves, moved into the caller's result.
  void TakePassword(std::string& out) {
    out = password_;
    WipeSecret(password_);
  }

 protected:
  CDuiString GetSkinFolder() override { return u"skin"; }
  CDuiString GetSkinFile() override { return u"tools\\password.xml"; }

  LRESULT ResponseDefaultKeyEvent(WPARAM key) override {
    if (key == static_cast<WPARAM>(VK_ESCAPE)) {
      Close(IDCANCEL);
      return 1;
    }
    if (key == static_cast<WPARAM>(VK_RETURN)) {
      Accept();
      return 1;
    }
    return 0;
  }

 private:
  void Accept() {
    CControlUI* edit = m_pm.FindControl(u"file_password");
    if (edit == nullptr) return;
    nxdesk::wstring typed = edit->GetText();
    if (typed.empty()) return;
    try {
      password_ = nxdesk::WideToUtf8(typed);
    } catch (const std::runtime_error&) {
      // Text that is not valid Unicode cannot be a password: the user types again.
      WipeSecret(typed);
      edit->SetText(u"");
      if (CControlUI* hint = m_pm.FindControl(u"password_hint")) hint->SetText(u"密码包含无效字符，请重新输入");
      return;
    }
    WipeSecret(typed);
    edit->SetText(u"");
    Close(IDOK);
  }

  nxdesk::wstring path_;
  bool retry_;
  std::string password_;
};

}  // namespace

PasswordDialogResult ShowPasswordDialog(HWND owner, const nxdesk::wstring& path, bool retry) {
  PasswordDialogResult result;
  PasswordDialog dialog(path, retry);
  if (dialog.Create(owner, u"PDF 文件密码", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr) == nullptr) {
    return result;
  }
  dialog.CenterWindow();
  if (dialog.ShowModal() == static_cast<UINT>(IDOK)) {
    dialog.TakePassword(result.password);
    result.confirmed = !result.password.empty();
  }
  return result;
}

}  // namespace pdf::tools_ui
