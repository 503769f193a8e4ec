/*
 * Turns the state of the update service into hints, prompts and dialogs, and feeds the user's
 * answers back to it. RequestUpdateAction starts a check or opens the prompt for what is already
 * there; PollUpdateService picks up finished work and reports it. updateAsked_ links the two:
 * without it, results other than a ready installer update the hint and open no dialog. Attach has
 * to supply the window and the manager first, as hints and the help popup need them.
 */
#include "net_ui/update_ui.h"

#include <exception>

#include "net/update_rules.h"

namespace pdf::ui {

using namespace DuiLib;
using State = pdf::update::UpdateService;

namespace {

// The version as the dialog shows it: its bytes one to one.
nxdesk::wstring WidenBytes(const std::string& text) {
  // The step through unsigned char stops sign extension where char is signed: byte 0xE9 becomes
  // U+00E9, not U+FFE9.
  nxdesk::wstring out;
  out.reserve(text.size());
  for (char c : text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

UpdateDialogContent Notice(const char16_t* title, const char16_t* message, const char16_t* primary) {
  return {title, message, primary, false};
}

}  // namespace

UpdateUi::UpdateUi(std::unique_ptr<UpdateControl> updates, Host host)
    : updates_(std::move(updates)), host_(std::move(host)) {}

UpdateUi::~UpdateUi() = default;

void UpdateUi::Attach(HWND window, CPaintManagerUI* manager) {
  window_ = window;
  manager_ = manager;
}

// An empty callback counts as not running.
bool UpdateUi::Busy() const {
  return (host_.conversionRunning && host_.conversionRunning()) ||
         (host_.toolsExportRunning && host_.toolsExportRunning());
}

void UpdateUi::SetHint(bool shown, const nxdesk::wstring& text, bool enabled) {
  if (manager_ == nullptr) return;
  if (CControlUI* row = manager_->FindControl(u"upgrade_hint_row")) row->SetVisible(shown);
  if (CControlUI* hint = manager_->FindControl(u"upgrade_hint")) {
    hint->SetText(text);
    hint->SetEnabled(enabled);
  }
}

void UpdateUi::RefreshUpdateHint() {
  const int state = updates_->State();
  const std::string latest = updates_->LatestVersion();
  bool newer = false;
  try {
    // An empty latest version means no check has succeeded yet, so even kFailed then shows no
    // hint.
    newer = !latest.empty() &&
            pdf::update::IsNewerVersion(nxdesk::WideToUtf8Replacing(updates_->CurrentVersion()), latest);
  } catch (const std::exception&) {
    newer = false;  // a version that does not parse announces nothing
  }
  const bool shown = newer && state != State::kIdle && state != State::kUpToDate;
  switch (state) {
    case State::kChecking: SetHint(shown, u"正在检查…", false); break;
    case State::kDownloading: SetHint(shown, u"正在下载…", false); break;
    case State::kInstallerReady: SetHint(shown, u"安装更新", true); break;
    case State::kFailed: SetHint(shown, u"有新版本 · 重试", true); break;
    default: SetHint(shown, u"有新版本 · 升级", true); break;
  }
}

void UpdateUi::RequestUpdateAction() {
  const int state = updates_->State();
  // Work is already under way; its result will arrive through PollUpdateService.
  if (state == State::kChecking || state == State::kDownloading) return;
  updateAsked_ = true;
  if (state == State::kUpdateAvailable || state == State::kInstallerReady) {
    ShowUpdatePrompt();
    return;
  }
  // Reached from kFailed as well, so a retry starts over with a check.
  updates_->Check();
  RefreshUpdateHint();
}

void UpdateUi::PollUpdateService() {
  if (!updates_->TakeResult()) return;
  RefreshUpdateHint();
  switch (updates_->State()) {
    case State::kUpToDate:
      if (updateAsked_) {
        host_.showUpdateDialog(window_, {u"已是最新版本",
                                   u"当前版本：" + updates_->CurrentVersion() + u"\n您正在使用最新版本的软件。",
                                   u"确定", false});
      }
      break;
    case State::kUpdateAvailable:
      if (updateAsked_) ShowUpdatePrompt();
      break;
    // Asked for or not, a ready installer opens the prompt.
    case State::kInstallerReady: ShowUpdatePrompt(); break;
    default:
      if (updateAsked_) {
        host_.showUpdateDialog(window_, Notice(u"暂时无法完成更新", u"暂时无法检查或下载安装包，请检查网络后重试。", u"确定"));
      }
      break;
  }
  updateAsked_ = false;
}

void UpdateUi::ShowUpdatePrompt() {
  // Tested before the state, because installing closes the program and would cut off a running
  // conversion or export.
  if (Busy()) {
    host_.showUpdateDialog(window_, Notice(u"正在处理文件", u"请先完成或取消当前文件处理，再更新软件。", u"知道了"));
    return;
  }
  const int state = updates_->State();
  if (state == State::kInstallerReady) {
    const int answer = host_.showUpdateDialog(
        window_, {u"安装更新",
                  u"安装包已通过校验。\n关闭本程序并打开安装器，继续在原目录安装即可更新，您的文档会保留。",
                  u"立即安装", true});
    if (answer != 1) return;
    try {
      // Repeated right before the start, since the file may have changed while the question was
      // open. A throw ends the attempt before anything is launched.
      updates_->VerifyInstaller();
    } catch (const std::exception&) {
      host_.showUpdateDialog(window_, Notice(u"安装包校验失败", u"请重新启动程序后重试更新。", u"确定"));
      return;
    }
    // The result is an error_code, so false means the installer started.
    if (!updates_->StartInstaller()) {
      updates_->MarkInstallerStarted();
      // Posted rather than sent, so this call finishes before the main window handles the close.
      PostMessage(window_, WM_CLOSE, IDOK, 0);
    } else {
      host_.showUpdateDialog(window_, Notice(u"安装器未启动", u"可以稍后再次点击更新。", u"确定"));
    }
  } else if (state == State::kUpdateAvailable) {
    const int answer = host_.showUpdateDialog(
        window_, {u"发现新版本 " + WidenBytes(updates_->LatestVersion()),
                  u"是否下载新版安装包？\n下载完成并校验通过后，可继续安装更新。", u"下载安装包", true});
    if (answer == 1) {
      updates_->Download();
      RefreshUpdateHint();
    }
  }
}

void UpdateUi::ShowHelpMenu() {
  // An open popup makes this a toggle. The reset below drops an object whose window has already
  // gone.
  if (popup_ && IsWindow(popup_->GetHWND())) {
    popup_->CloseMenu();
    return;
  }
  popup_.reset();
  HelpMenuItemState item;
  switch (updates_->State()) {
    case State::kChecking: item = {u"正在检查…", false}; break;
    case State::kDownloading: item = {u"正在下载…", false}; break;
    case State::kInstallerReady: item = {u"安装更新", true}; break;
    default: item = {u"检查更新", true}; break;
  }
  CControlUI* button = manager_ != nullptr ? manager_->FindControl(u"help_menu") : nullptr;
  if (button == nullptr) return;
  popup_ = ShowHelpMenuWindow(window_, button->GetPos(), item);
}

void UpdateUi::OnHelpMenuResult(WPARAM item) {
  // The popup's 0 and its choice may arrive in either order; whichever comes after the window has
  // gone frees the object. Value 0 has no other effect.
  if (popup_ && !IsWindow(popup_->GetHWND())) popup_.reset();
  switch (item) {
    case 1: RequestUpdateAction(); break;
    case 2: host_.showAboutDialog(window_, false, host_.openContactPage); break;
    case 3: {
      bool opened = false;
      try {
        opened = host_.openContactPage && host_.openContactPage(window_);
      } catch (...) {
        // An opener that throws is treated like one that returns false or is not set: the about
        // dialog appears instead.
        opened = false;
      }
      if (!opened) host_.showAboutDialog(window_, true, host_.openContactPage);
      break;
    }
    default: break;
  }
}

bool UpdateUi::OnMouseActivate(LRESULT& result) {
  if (!popup_ || !IsWindow(popup_->GetHWND()) || manager_ == nullptr) return false;
  CControlUI* button = manager_->FindControl(u"help_menu");
  POINT cursor;
  if (button == nullptr || !GetCursorPos(&cursor) || !ScreenToClient(window_, &cursor)) return false;
  if (!PtInRect(button->GetPos(), cursor)) return false;
  popup_->CloseMenu();
  // Eating the press matters: otherwise it would close the popup and its click would then open it
  // again through ShowHelpMenu.
  result = MA_ACTIVATEANDEAT;
  return true;
}

}  // namespace pdf::ui
