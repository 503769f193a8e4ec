#include "net_ui/about_dialog.h"

#include "net_ui/update_dialog.h"
#include "ui/controls.h"
#include "ui/shell_dialogs.h"

namespace pdf::ui {

using namespace DuiLib;

namespace {
constexpr DWORD kNoteColor = 0xFF667085;
constexpr DWORD kFailureColor = 0xFFC53030;
}  // namespace

std::string ContactPageUrl(const nxdesk::ServiceSettings& settings) {
  const std::string origin = settings.Origin();
  return origin.empty() ? std::string() : origin + "/contact.html";
}

nxdesk::wstring ContactFailureNote(const nxdesk::ServiceSettings& settings) {
  std::string address = ContactPageUrl(settings);
  constexpr std::string_view scheme = "https://";
  if (address.starts_with(scheme)) address.erase(0, scheme.size());
  return u"无法打开浏览器，请访问 " + nxdesk::Utf8ToWide(address);
}

bool OpenContactPage(HWND window) {
  const std::string url = ContactPageUrl(nxdesk::CurrentServiceSettings());
  return !url.empty() && OpenWithShell(window, nxdesk::Utf8ToWide(url));
}

LPCTSTR AboutDialog::GetWindowClassName() const { return u"PdfAboutDialog"; }

AboutDialog::~AboutDialog() = default;

CDuiString AboutDialog::GetSkinFolder() { return u"skin"; }

CDuiString AboutDialog::GetSkinFile() { return u"main\\about.xml"; }

void AboutDialog::InitWindow() {
  if (CControlUI* version = m_pm.FindControl(u"about_version")) {
    version->SetText(nxdesk::wstring(u"版本 ") + kApplicationVersion);
  }
  if (CControlUI* contact = m_pm.FindControl(u"about_contact")) contact->SetFocus();
  if (showFailureNote_) ShowContactStatus(false);
}

void AboutDialog::ShowContactStatus(bool opened) {
  CControlUI* control = m_pm.FindControl(u"about_contact_status");
  if (control == nullptr) return;
  control->SetText(opened ? nxdesk::wstring(u"已在浏览器中打开客服页面")
                          : ContactFailureNote(nxdesk::CurrentServiceSettings()));
  if (auto* label = static_cast<CLabelUI*>(control->GetInterface(u"Label"))) {
    label->SetTextColor(opened ? kNoteColor : kFailureColor);
  }
}

void AboutDialog::Notify(TNotifyUI& msg) {
  if (msg.sType == u"click" && msg.pSender != nullptr) {
    const CDuiString& name = msg.pSender->GetName();
    if (name == u"about_close" || name == u"about_done") {
      Close(1);
      return;
    }
    if (name == u"about_contact") {
      bool opened = false;
      try {
        opened = opener_ && opener_(m_hWnd);
      } catch (...) {
        opened = false;  // a failing opener is a browser that did not start
      }
      ShowContactStatus(opened);
      return;
    }
  }
  WindowImplBase::Notify(msg);
}

CControlUI* AboutDialog::CreateControl(LPCTSTR pstrClass) {
  if (std::u16string_view(pstrClass) == u"PdfDocumentIcon") return new PdfDocumentIcon;
  return nullptr;
}

LRESULT AboutDialog::ResponseDefaultKeyEvent(WPARAM wParam) { return RespondDialogKey(*this, m_pm, wParam); }

void ShowAboutDialog(HWND owner, bool showFailureNote, ContactOpener opener) {
  AboutDialog dialog(std::move(opener), showFailureNote);
  if (dialog.Create(owner, u"关于 Folvane", WS_POPUP, WS_EX_DLGMODALFRAME) == nullptr) return;
  dialog.CenterWindow();
  dialog.ShowModal();
}

}  // namespace pdf::ui
