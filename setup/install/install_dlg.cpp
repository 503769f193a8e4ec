#include "install/install_dlg.h"

#include <string>

namespace nxsetup {

namespace {

using namespace DuiLib;

constexpr char16_t kAgreementUrl[] = u"https://www.folvane.com/useragreement.html";

}  // namespace

InstallerState& TheInstallerState() {
  static InstallerState state;
  return state;
}

wstring ProposedInstallFolder(wstring_view picked) {
  wstring folder(picked);
  while (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
  size_t cut = folder.find_last_of(u'/');
  wstring_view last = cut == wstring::npos ? wstring_view(folder) : wstring_view(folder).substr(cut + 1);
  if (EqualNoCase(last, u"NXPdf")) return folder;
  return folder == u"/" ? u"/NXPdf" : JoinPath(folder, u"NXPdf");
}

// The toolkit's check box already draws the installer's box (a rounded
// 16-unit square, the accent when ticked, the white tick), scaled to the
// window's DPI.
void InstallerAgreementCheckBox::PaintStatusImage(HDC hDC) { CCheckBoxUI::PaintStatusImage(hDC); }

NXInstallDlg::NXInstallDlg(InstallerServices services)
    : SetupWindow(kInstallProgressMessage, kInstallFinishMessage), services_(std::move(services)) {}

NXInstallDlg::~NXInstallDlg() {
  if (task_.valid()) task_.wait();
}

HWND NXInstallDlg::CreateFrame() {
  return Create(nullptr, u"Folvane · 安装", WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 620, 440);
}

LPCTSTR NXInstallDlg::GetWindowClassName() const { return u"NX_PDF_INSTALL_FRAME"; }

CDuiString NXInstallDlg::GetSkinFolder() { return u"skin"; }

CDuiString NXInstallDlg::GetSkinFile() { return u"Install\\skin.xml"; }

CControlUI* NXInstallDlg::CreateControl(LPCTSTR pstrClass) {
  if (pstrClass && std::u16string_view(pstrClass) == u"InstallerAgreementCheckBox")
    return new InstallerAgreementCheckBox;
  return nullptr;
}

void NXInstallDlg::InitWindow() {
  wstring registered = ReadRegisteredInstallLocation(services_.registration());
  wstring proposed = registered;
  if (!registered.empty()) {
    if (CControlUI* hint = m_pm.FindControl(u"path_hint"))
      hint->SetText(u"已找到安装目录，继续安装将更新程序，保留您的文档。");
  } else {
    proposed = DefaultInstallFolder();
  }
  if (CControlUI* edit = m_pm.FindControl(u"editpath")) edit->SetText(proposed);
  UpdateInstallButton();
  StartReports();
}

bool NXInstallDlg::AgreementAccepted() const {
  CControlUI* box = m_pm.FindControl(u"agreement_check");
  auto* check = box ? static_cast<CCheckBoxUI*>(box->GetInterface(u"CheckBox")) : nullptr;
  return check && check->IsSelected();
}

void NXInstallDlg::UpdateInstallButton() {
  CControlUI* button = m_pm.FindControl(u"btnInstall");
  if (!button) return;
  bool enabled = !busy_ && AgreementAccepted();
  button->SetEnabled(enabled);
  button->SetBkColor(enabled ? kInstallEnabledColor : kInstallDisabledColor);
}

void NXInstallDlg::Notify(TNotifyUI& msg) {
  CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (msg.sType == u"selectchanged" && name == u"agreement_check") {
    UpdateInstallButton();
    return;
  }
  if (msg.sType == u"click") {
    if (name == u"btnInstall") return Install();
    if (name == u"btnpath") return BrowseInstallFolder();
    if (name == u"user_agreement") return OpenUserAgreement();
    if (name == u"btnFinish") return Close(1);
    if (name == u"btnLaunch") {
      const wstring& folder = TheInstallerState().install_folder;
      if (services_.launch && services_.launch(JoinPath(folder, nxdesk::Utf8ToWide(kAppProgram)), folder)) {
        Close(1);
      } else {
        MessageBox(m_hWnd, u"暂时无法启动程序，您可以从桌面快捷方式打开。", kSetupCaption, MB_ICONINFORMATION);
      }
      return;
    }
  }
  WindowImplBase::Notify(msg);
}

void NXInstallDlg::OpenUserAgreement() {
  if (!services_.open_url || !services_.open_url(m_hWnd, kAgreementUrl))
    MessageBox(m_hWnd, u"无法打开用户协议，请检查默认浏览器设置后重试。", kSetupCaption, MB_ICONINFORMATION);
}

void NXInstallDlg::BrowseInstallFolder() {
  if (!services_.pick_folder) return;
  wstring picked = services_.pick_folder(m_hWnd, u"选择安装位置的父目录");
  if (picked.empty()) return;
  if (CControlUI* edit = m_pm.FindControl(u"editpath")) edit->SetText(ProposedInstallFolder(picked));
}

void NXInstallDlg::Install() {
  if (busy_ || !AgreementAccepted()) return;
  CControlUI* edit = m_pm.FindControl(u"editpath");
  wstring folder = NormalizeInstallPath(edit ? edit->GetText() : CDuiString());
  if (folder.empty()) {
    MessageBox(m_hWnd, u"请选择有效的本地安装目录，路径不能为磁盘根目录或链接目录。", kSetupCaption, MB_ICONWARNING);
    return;
  }
  // Folders compare exactly here: names that differ by case are two folders.
  wstring registered = ReadRegisteredInstallLocation(services_.registration());
  if (!registered.empty() && registered != folder) {
    MessageBox(m_hWnd, u"已安装本软件，请在原目录更新。需要更换位置时，请先卸载原程序。", kSetupCaption,
               MB_ICONINFORMATION);
    return;
  }
  if (services_.app_running(folder)) {
    MessageBox(m_hWnd, u"请先关闭 Folvane，再继续安装。", kSetupCaption, MB_ICONINFORMATION);
    return;
  }
  TheInstallerState().install_folder = folder;
  EnterBusy();
  UpdateInstallButton();
  wstring payload = JoinPath(TheInstallerState().temp_folder, u"payload");
  try {
    task_ = std::async(std::launch::async, [this, progress = static_cast<IProgress*>(this),
                                            reg = services_.registration(), payload, folder,
                                            install = services_.install] {
      bool ok = false;
      try {
        ok = install(progress, reg, payload, folder);
      } catch (...) {
        ok = false;
      }
      progress->Finish(ok);
    });
  } catch (...) {
    Finish(false);
  }
}

void NXInstallDlg::Finished(bool success) {
  UpdateInstallButton();
  ShowPage(success ? 3 : 1);
  if (success) {
    if (CControlUI* path = m_pm.FindControl(u"installed_path")) path->SetText(TheInstallerState().install_folder);
  } else {
    MessageBox(m_hWnd, u"安装未完成。请检查目录写入权限、可用空间，并关闭正在运行的程序后重试。", kSetupCaption,
               MB_ICONERROR);
  }
}

}  // namespace nxsetup
