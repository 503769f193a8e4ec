/*
 * Shows a modal message box with a primary button and an optional second one, and turns each way
 * of closing it into 1 or 2. ShowUpdateDialog creates the window, InitWindow fills the skin's
 * controls from content_, and Notify or RespondDialogKey ends the modal loop through Close, whose
 * code ShowModal returns.
 */
#include "net_ui/update_dialog.h"

namespace pdf::ui {

using namespace DuiLib;

LRESULT RespondDialogKey(CWindowWnd& window, CPaintManagerUI& manager, WPARAM key) {
  if (key == static_cast<WPARAM>(VK_ESCAPE)) {
    window.Close(2);
    return 1;
  }
  if (key == static_cast<WPARAM>(VK_RETURN)) {
    CControlUI* focus = manager.GetFocus();
    // With no focused control, or a disabled one, Enter does nothing but still counts as handled.
    if (focus != nullptr && focus->IsEnabled()) focus->Activate();
    return 1;
  }
  return 0;
}

LPCTSTR UpdateDialog::GetWindowClassName() const { return u"PdfUpdateDialog"; }

UpdateDialog::~UpdateDialog() = default;

CDuiString UpdateDialog::GetSkinFolder() { return u"skin"; }

CDuiString UpdateDialog::GetSkinFile() { return u"main\\update-dialog.xml"; }

void UpdateDialog::InitWindow() {
  if (CControlUI* title = m_pm.FindControl(u"update_title")) title->SetText(content_.title);
  if (CControlUI* control = m_pm.FindControl(u"update_message")) {
    if (auto* message = static_cast<CLabelUI*>(control->GetInterface(u"Label"))) {
      // DT_SINGLELINE has to go, since it would keep line breaks and word wrap from taking effect.
      message->SetTextStyle((message->GetTextStyle() & ~DT_SINGLELINE) | DT_WORDBREAK);
    }
    control->SetText(content_.message);
  }
  CControlUI* primary = m_pm.FindControl(u"update_primary");
  if (primary != nullptr) primary->SetText(content_.primary);
  CControlUI* later = m_pm.FindControl(u"update_later");
  if (later != nullptr) later->SetVisible(content_.showLater);
  // The focus decides what Enter does. When both buttons are offered it rests on the later button,
  // so a stray Enter postpones instead of accepting.
  if (content_.showLater && later != nullptr) {
    later->SetFocus();
  } else if (primary != nullptr) {
    primary->SetFocus();
  }
}

void UpdateDialog::Notify(TNotifyUI& msg) {
  if (msg.sType == u"click" && msg.pSender != nullptr) {
    const CDuiString& name = msg.pSender->GetName();
    if (name == u"update_primary") {
      Close(1);
      return;
    }
    if (name == u"update_later" || name == u"update_close") {
      Close(2);
      return;
    }
  }
  WindowImplBase::Notify(msg);
}

LRESULT UpdateDialog::ResponseDefaultKeyEvent(WPARAM wParam) { return RespondDialogKey(*this, m_pm, wParam); }

int ShowUpdateDialog(HWND owner, const UpdateDialogContent& content) {
  UpdateDialog dialog(content);
  // A failed creation reads as a refusal, so callers never act on a question that was not shown.
  if (dialog.Create(owner, u"软件更新", WS_POPUP, WS_EX_DLGMODALFRAME) == nullptr) return 2;
  dialog.CenterWindow();
  return dialog.ShowModal() == 1 ? 1 : 2;
}

}  // namespace pdf::ui
